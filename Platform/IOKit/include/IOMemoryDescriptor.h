#pragma once

#include "IOReturn.h"
#include "OSObject.h"

#include <atomic>
#include <cstdint>

// Which way data moves through a memory descriptor.
enum IODirection : std::uint32_t {
    kIODirectionNone = 0,
    kIODirectionIn = 1,  // device to memory
    kIODirectionOut = 2, // memory to device
    kIODirectionOutIn = kIODirectionIn | kIODirectionOut,
};

// Memory that a command moves data into or out of. Reads and writes are bounded by the
// descriptor's length and return how many bytes they moved; each one is whole with
// respect to the others, so a transfer and a fill on two threads never tear a byte range.
class IOMemoryDescriptor : public OSObject {
public:
    static const OSMetaClass gMetaClass;

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }

    virtual IOByteCount getLength() const = 0;
    // Copies up to length bytes from offset; 0 when offset is at or beyond the length.
    virtual IOByteCount readBytes(IOByteCount offset, void* bytes, IOByteCount length) const = 0;
    virtual IOByteCount writeBytes(IOByteCount offset, const void* bytes, IOByteCount length) = 0;

    // Readies the memory for a transfer; every prepare is matched by one complete.
    virtual IOReturn prepare(IODirection forDirection = kIODirectionNone);
    virtual IOReturn complete(IODirection forDirection = kIODirectionNone);
    // Whether a prepare is outstanding.
    bool isPrepared() const { return prepareCount_.load() > 0; }

private:
    std::atomic<int> prepareCount_{0};
};
