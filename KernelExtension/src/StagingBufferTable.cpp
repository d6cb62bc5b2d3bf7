/*
 * Keeps staging buffers under number handles so that several threads can share one client's table.
 * The map is touched only under the mutex, while callers work on shared pointers outside it. Make
 * only allocates; a buffer counts against the limit from Enter until Take or a release.
 */
#include "StagingBufferTable.h"

#include <atomic>
#include <utility>

namespace {

// The counter is shared by every table in the process and starts at 1, so a handle from one table
// is not found in another.
std::uint64_t NextHandle() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

StagingBufferTable::StagingBufferTable(std::size_t maxBuffers, IOByteCount maxBufferSize)
    : maxBuffers_(maxBuffers), maxBufferSize_(maxBufferSize) {}

std::shared_ptr<IOBufferMemoryDescriptor> StagingBufferTable::Make(IOByteCount capacity,
                                                                   IOOptionBits options) const {
    if (capacity > maxBufferSize_)
        return nullptr;
    return IOBufferMemoryDescriptor::inTaskWithOptions(0, options, capacity);
}

std::uint64_t StagingBufferTable::Enter(std::shared_ptr<IOBufferMemoryDescriptor> buffer) {
    if (buffer == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    if (buffers_.size() >= maxBuffers_)
        return 0;
    const std::uint64_t handle = NextHandle();
    buffers_.emplace(handle, std::move(buffer));
    return handle;
}

std::shared_ptr<IOBufferMemoryDescriptor> StagingBufferTable::Find(std::uint64_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = buffers_.find(handle);
    return found == buffers_.end() ? nullptr : found->second;
}

std::shared_ptr<IOBufferMemoryDescriptor> StagingBufferTable::Take(std::uint64_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = buffers_.find(handle);
    if (found == buffers_.end())
        return nullptr;
    std::shared_ptr<IOBufferMemoryDescriptor> buffer = std::move(found->second);
    buffers_.erase(found);
    return buffer;
}

void StagingBufferTable::Release(std::uint64_t handle) {
    // Dropping the returned pointer frees the buffer, unless someone else still holds it.
    Take(handle);
}

void StagingBufferTable::ReleaseAll() {
    // Declared before the lock, so it is destroyed after the unlock and the buffers are freed
    // without holding the mutex.
    std::map<std::uint64_t, std::shared_ptr<IOBufferMemoryDescriptor>> released;
    std::lock_guard<std::mutex> lock(mutex_);
    released.swap(buffers_);
}
