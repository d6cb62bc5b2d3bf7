#include "XpThread.h"

#include <cerrno>

namespace {

// Address of a per-thread byte: unique among living threads and never null, so it tells
// the holder of a lock apart without a reserved value of the native thread type.
const void* currentThreadIdentity() {
    static thread_local char identity;
    return &identity;
}

}  // namespace

XpError xperrFromPthreadErr(int error) {
    switch (error) {
    case 0:
        return kXpErrSuccess;
    case EBUSY:
    case ETIMEDOUT:
        return kXpErrThreadBusy;
    case EPERM:
        return kXpErrThreadNotOwner;
    case ENOSYS:
        return kXpErrThreadNotSupported;
    case EINVAL:
        return kXpErrThreadInvalidArgument;
    default:
        return kXpErrThreadFailed;
    }
}

XpSyncObject::~XpSyncObject() = default;

void XpCriticalSection::noteLocked() {
    if (depth_++ == 0) {
        owner_.store(currentThreadIdentity(), std::memory_order_relaxed);
    }
}

bool XpCriticalSection::heldByCaller() const {
    return owner_.load(std::memory_order_relaxed) == currentThreadIdentity();
}

int XpCriticalSection::suspendOwnership() {
    const int depth = depth_;
    depth_ = 0;
    owner_.store(nullptr, std::memory_order_relaxed);
    return depth;
}

void XpCriticalSection::resumeOwnership(int depth) {
    depth_ = depth;
    owner_.store(currentThreadIdentity(), std::memory_order_relaxed);
}

XpSingleLock::XpSingleLock(XpSyncObject* object)
    : object_(object), result_(object != nullptr ? object->Lock() : kXpErrSuccess) {}

XpSingleLock::~XpSingleLock() {
    if (object_ != nullptr && result_ == kXpErrSuccess) {
        object_->Unlock();
    }
}

XpError XpSingleLock::GetError() const {
    return result_;
}
