#pragma once

#include "IOBufferMemoryDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

// The staging buffers one user client holds, by handle. A handle is a number this table
// gave out (never an address, never 0, unique in the process), and a buffer taken from the
// table stays alive for whoever still uses it.
class StagingBufferTable {
public:
    StagingBufferTable(std::size_t maxBuffers, IOByteCount maxBufferSize);

    // A zero-filled buffer, not yet in the table; nothing above the size cap or without memory.
    std::shared_ptr<IOBufferMemoryDescriptor> Make(IOByteCount capacity,
                                                   IOOptionBits options) const;
    // Its new handle, or 0 when the table already holds as many buffers as it may.
    std::uint64_t Enter(std::shared_ptr<IOBufferMemoryDescriptor> buffer);
    std::shared_ptr<IOBufferMemoryDescriptor> Find(std::uint64_t handle) const;
    // Removes the buffer and hands it over; nothing when the handle is not in the table.
    std::shared_ptr<IOBufferMemoryDescriptor> Take(std::uint64_t handle);
    void Release(std::uint64_t handle);
    void ReleaseAll();

private:
    const std::size_t maxBuffers_;
    const IOByteCount maxBufferSize_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<IOBufferMemoryDescriptor>> buffers_;
};
