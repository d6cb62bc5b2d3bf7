#pragma once

#include "IOMemoryDescriptor.h"
#include "IOService.h"

#include <memory>
#include <mutex>
#include <vector>

enum : IOOptionBits {
    kIOMemoryKernelUserShared = 0x00000200,
    kIOMemoryPhysicallyContiguous = 0x00000010,
};

// Memory of a fixed capacity that the kernel allocates, zero-filled, so nothing left over
// from an earlier use can be read back.
class IOBufferMemoryDescriptor final : public IOMemoryDescriptor {
public:
    static const OSMetaClass gMetaClass;

    // Nothing when the memory cannot be had.
    static std::shared_ptr<IOBufferMemoryDescriptor> inTaskWithOptions(task_t inTask,
                                                                       IOOptionBits options,
                                                                       IOByteCount capacity,
                                                                       IOByteCount alignment = 1);

    explicit IOBufferMemoryDescriptor(std::vector<std::uint8_t> bytes);

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }

    IOByteCount getCapacity() const { return bytes_.size(); }
    IOByteCount getLength() const override;
    // At most the capacity.
    void setLength(IOByteCount length);
    IOByteCount readBytes(IOByteCount offset, void* bytes, IOByteCount length) const override;
    IOByteCount writeBytes(IOByteCount offset, const void* bytes, IOByteCount length) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> bytes_;
    IOByteCount length_;
};
