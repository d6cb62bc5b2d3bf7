/*
 * Keeps a count of outstanding prepare calls, which complete lowers with a compare-and-swap loop
 * so that it cannot fall below zero under concurrent callers.
 */
#include "IOMemoryDescriptor.h"

const OSMetaClass IOMemoryDescriptor::gMetaClass("IOMemoryDescriptor", &OSObject::gMetaClass);

IOReturn IOMemoryDescriptor::prepare(IODirection) {
    ++prepareCount_;
    return kIOReturnSuccess;
}

IOReturn IOMemoryDescriptor::complete(IODirection) {
    int count = prepareCount_.load();
    while (count > 0 && !prepareCount_.compare_exchange_weak(count, count - 1)) {
    }
    // count still holds the value from before the decrement.
    return count > 0 ? kIOReturnSuccess : kIOReturnNotReady;
}
