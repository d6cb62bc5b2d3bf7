/*
 * Holds the locking logic that needs no native calls: ownership records for the critical section,
 * the scoped lock, deadlines, and the event and semaphore built on a lock plus a condition. A
 * waiter takes the object lock and waits until its predicate holds; a state change is made under
 * the same lock and then signalled, which wakes both condition waiters and registered listeners.
 * The ownership record may change only while the native mutex is held.
 */
#include "XpThread.h"

#include <algorithm>
#include <ctime>

#include "XpMultiWaiter.h"

namespace {

// Address of a per-thread byte: unique among living threads and never null, so it tells
// the holder of a lock apart without a reserved value of the native thread type.
const void* currentThreadIdentity() {
    static thread_local char identity;
    return &identity;
}

} // namespace

XpSyncObject::~XpSyncObject() = default;

void XpCriticalSection::noteLocked() {
    // Only the outermost lock records the owner; nested locks by the same thread just raise the
    // depth.
    if (depth_++ == 0) {
        owner_.store(currentThreadIdentity(), std::memory_order_relaxed);
    }
}

bool XpCriticalSection::heldByCaller() const {
    // Relaxed order is enough: only the calling thread ever stores its own identity, so a match
    // can only come from its own earlier store.
    return owner_.load(std::memory_order_relaxed) == currentThreadIdentity();
}

int XpCriticalSection::suspendOwnership() {
    // The depth is handed back to the caller, who must pass it to resumeOwnership once the mutex
    // is held again.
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
    // A lock that was not obtained must not be released, so the destructor looks at the stored
    // result first.
    if (object_ != nullptr && result_ == kXpErrSuccess) {
        object_->Unlock();
    }
}

XpSingleLock::XpSingleLock(XpComboSyncObject* object, unsigned int timeout)
    : object_(object), result_(object != nullptr ? object->Lock(timeout) : kXpErrSuccess) {}

XpError XpSingleLock::GetError() const {
    return result_;
}

XpWaitDeadline::XpWaitDeadline(unsigned int timeout)
    : forever_(timeout == kXpWaitForever),
      seconds_(forever_ ? 0 : static_cast<std::int64_t>(std::time(nullptr)) + timeout) {}

bool XpWaitDeadline::HasPassed() const {
    return !forever_ && static_cast<std::int64_t>(std::time(nullptr)) >= seconds_;
}

XpError XpComboSyncObject::Lock() {
    return Lock(kXpWaitForever);
}

XpError XpComboSyncObject::TryLock() {
    return Lock(0);
}

void XpComboSyncObject::AddListener(XpMultiWaiterBase* waiter) {
    XpSingleLock guard(&lock_);
    // A waiter is kept at most once, so a single removal is enough however often it was added.
    if (std::find(listeners_.begin(), listeners_.end(), waiter) == listeners_.end()) {
        listeners_.push_back(waiter);
    }
}

void XpComboSyncObject::RemoveListener(XpMultiWaiterBase* waiter) {
    XpSingleLock guard(&lock_);
    const auto found = std::find(listeners_.begin(), listeners_.end(), waiter);
    if (found != listeners_.end()) {
        listeners_.erase(found);
    }
}

void XpComboSyncObject::Signal() {
    // Call this with the object lock held, as the event and semaphore do, since the list of
    // listeners must not change during the loop.
    BroadcastCondition();
    for (XpMultiWaiterBase* listener : listeners_) {
        listener->WakeUp();
    }
}

XpManualEvent::XpManualEvent(bool initialState) : state_(initialState) {}

XpError XpManualEvent::Lock(unsigned int timeout) {
    XpSingleLock guard(&ObjectLock());
    // Waiting does not reset the state, so a set event lets through every waiter until
    // SetOk(false).
    return WaitUntilReady(XpWaitDeadline(timeout), [this] { return state_; });
}

XpError XpManualEvent::Unlock() {
    return SetOk(true);
}

XpError XpManualEvent::SetOk(bool state) {
    XpSingleLock guard(&ObjectLock());
    state_ = state;
    if (state_) {
        Signal();
    }
    return kXpErrSuccess;
}

XpSemaphore::XpSemaphore(unsigned int initialCount, unsigned int maximum)
    : count_(initialCount), maximum_(maximum) {}

XpError XpSemaphore::Lock(unsigned int timeout) {
    return LockBefore(XpWaitDeadline(timeout));
}

XpError XpSemaphore::LockBefore(const XpWaitDeadline& deadline) {
    XpSingleLock guard(&ObjectLock());
    const XpError error = WaitUntilReady(deadline, [this] { return count_ > 0; });
    if (error == kXpErrSuccess) {
        // Taken under the same guard that saw the count above 0, so two waiters cannot both take
        // the last unit.
        --count_;
    }
    return error;
}

XpError XpSemaphore::Unlock() {
    XpSingleLock guard(&ObjectLock());
    // Without a maximum the count stops at the largest value instead of wrapping to 0.
    if (count_ < maximum_) {
        ++count_;
    }
    // Still signals when the count was already at its maximum; only a maximum of 0 leaves nothing
    // to announce.
    if (count_ > 0) {
        Signal();
    }
    return kXpErrSuccess;
}
