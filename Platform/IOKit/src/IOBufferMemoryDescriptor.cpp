/*
 * Provides a memory descriptor backed by a byte vector it owns. The vector's size is the fixed
 * capacity, while length_ is the part currently in use and never exceeds it. Reads and writes are
 * bounded by length_, and one mutex guards both the bytes and the length.
 */
#include "IOBufferMemoryDescriptor.h"

#include <algorithm>
#include <cstring>
#include <new>

const OSMetaClass IOBufferMemoryDescriptor::gMetaClass("IOBufferMemoryDescriptor",
                                                       &IOMemoryDescriptor::gMetaClass);

// The buffer starts zeroed; the task, the options and the last argument have no effect. A capacity
// that cannot be allocated gives nullptr instead of an exception, so callers must check.
std::shared_ptr<IOBufferMemoryDescriptor>
IOBufferMemoryDescriptor::inTaskWithOptions(task_t, IOOptionBits, IOByteCount capacity,
                                            IOByteCount) {
    try {
        return std::make_shared<IOBufferMemoryDescriptor>(std::vector<std::uint8_t>(capacity));
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

// The length is taken from bytes_, not from the parameter, which has been moved from by then.
IOBufferMemoryDescriptor::IOBufferMemoryDescriptor(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes)), length_(bytes_.size()) {}

IOByteCount IOBufferMemoryDescriptor::getLength() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return length_;
}

// Larger values are cut to the capacity. Shrinking leaves the bytes beyond the new length in
// place, and they become readable again if the length grows back.
void IOBufferMemoryDescriptor::setLength(IOByteCount length) {
    std::lock_guard<std::mutex> lock(mutex_);
    length_ = std::min<IOByteCount>(length, bytes_.size());
}

IOByteCount IOBufferMemoryDescriptor::readBytes(IOByteCount offset, void* bytes,
                                                IOByteCount length) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes == nullptr || offset >= length_)
        return 0;
    // The offset check above keeps this subtraction from wrapping. With a length of 18, an offset
    // of 10 and 20 bytes asked for, 8 are copied.
    const IOByteCount count = std::min(length, length_ - offset);
    std::memcpy(bytes, bytes_.data() + offset, count);
    return count;
}

IOByteCount IOBufferMemoryDescriptor::writeBytes(IOByteCount offset, const void* bytes,
                                                 IOByteCount length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes == nullptr || offset >= length_)
        return 0;
    const IOByteCount count = std::min(length, length_ - offset);
    std::memcpy(bytes_.data() + offset, bytes, count);
    return count;
}
