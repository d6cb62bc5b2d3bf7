/*
 * Blocks a thread until one object of a list, or all of them, can be locked. The constructors do
 * the work: each hands Wait a callback that tries the objects without blocking, and Wait repeats
 * it after every wake-up until it succeeds or the deadline passes. The destructors give back what
 * was locked if autoUnlock_ is set, so locked objects must live until then.
 */
#include "XpMultiWaiter.h"

#include <algorithm>

XpMultiWaiterBase::XpMultiWaiterBase(bool autoUnlock, XpSemaphore& wakeUp)
    : autoUnlock_(autoUnlock), wakeUp_(&wakeUp), error_(kXpErrSuccess) {}

XpMultiWaiterBase::~XpMultiWaiterBase() = default;

void XpMultiWaiterBase::WakeUp() {
    wakeUp_->Unlock();
}

XpError XpMultiWaiterBase::GetError() const {
    return error_;
}

void XpMultiWaiterBase::Wait(const std::vector<XpComboSyncObject*>& objects, unsigned int timeout,
                             const std::function<bool()>& tryObjects) {
    // Nothing could ever wake a wait without objects.
    if (objects.empty() || std::find(objects.begin(), objects.end(), nullptr) != objects.end()) {
        error_ = kXpErrThreadInvalidArgument;
        return;
    }
    const XpWaitDeadline deadline(timeout);
    // Listening starts before the first try, so an object released between a failed try and the
    // sleep still posts the semaphore and ends that sleep.
    for (XpComboSyncObject* object : objects) {
        object->AddListener(this);
    }
    error_ = kXpErrSuccess;
    while (!tryObjects()) {
        // Being woken only means that a new try is worthwhile. The deadline is fixed once, so
        // repeated wake-ups do not stretch the timeout.
        error_ = wakeUp_->LockBefore(deadline);
        if (error_ != kXpErrSuccess) {
            break;
        }
    }
    // Reached after success and failure alike: an object that kept this listener could later call
    // a destroyed waiter.
    for (XpComboSyncObject* object : objects) {
        object->RemoveListener(this);
    }
}

XpMultiLockOne::XpMultiLockOne(bool autoUnlock, const std::vector<XpComboSyncObject*>& objects,
                               XpSemaphore& wakeUp, unsigned int timeout)
    : XpMultiWaiterBase(autoUnlock, wakeUp), lockedIndex_(-1), lockedObject_(nullptr) {
    Wait(objects, timeout, [&] {
        for (std::size_t index = 0; index < objects.size(); ++index) {
            if (objects[index]->Lock(0) == kXpErrSuccess) {
                lockedIndex_ = static_cast<std::int32_t>(index);
                lockedObject_ = objects[index];
                return true;
            }
        }
        return false;
    });
}

XpMultiLockOne::XpMultiLockOne(bool autoUnlock, XpComboSyncObject* first, XpComboSyncObject* second,
                               XpSemaphore& wakeUp, unsigned int timeout)
    : XpMultiLockOne(autoUnlock, std::vector<XpComboSyncObject*>{first, second}, wakeUp, timeout) {}

XpMultiLockOne::~XpMultiLockOne() {
    if (autoUnlock_ && lockedObject_ != nullptr) {
        lockedObject_->Unlock();
    }
}

std::int32_t XpMultiLockOne::GetLockedIndex() const {
    return lockedIndex_;
}

XpMultiLockAll::XpMultiLockAll(bool autoUnlock, const std::vector<XpComboSyncObject*>& objects,
                               XpSemaphore& wakeUp, unsigned int timeout)
    : XpMultiWaiterBase(autoUnlock, wakeUp) {
    std::vector<std::int32_t> pending;
    for (std::size_t index = 0; index < objects.size(); ++index) {
        pending.push_back(static_cast<std::int32_t>(index));
    }
    Wait(objects, timeout, [&] {
        // Going backwards lets erase remove a slot without moving those still to be tried. With
        // three free objects the locked indices become 2, 1, 0.
        for (std::size_t slot = pending.size(); slot-- > 0;) {
            const std::int32_t index = pending[slot];
            if (objects[index]->Lock(0) == kXpErrSuccess) {
                lockedIndices_.push_back(index);
                lockedObjects_.push_back(objects[index]);
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(slot));
            }
        }
        return pending.empty();
    });
}

XpMultiLockAll::XpMultiLockAll(bool autoUnlock, XpComboSyncObject* first, XpComboSyncObject* second,
                               XpSemaphore& wakeUp, unsigned int timeout)
    : XpMultiLockAll(autoUnlock, std::vector<XpComboSyncObject*>{first, second}, wakeUp, timeout) {}

XpMultiLockAll::~XpMultiLockAll() {
    // After a timeout this list holds the objects locked so far, and they are released too.
    if (autoUnlock_) {
        for (XpComboSyncObject* object : lockedObjects_) {
            object->Unlock();
        }
    }
}

const std::vector<std::int32_t>& XpMultiLockAll::GetLockedIndice() const {
    return lockedIndices_;
}
