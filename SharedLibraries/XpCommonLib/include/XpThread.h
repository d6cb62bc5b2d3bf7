#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <boost/noncopyable.hpp>

#include "XpError.h"
#include "XpThreadError.h"
#include "XpThread_Linux.h"

// Time-outs of every wait are whole seconds: 0 is a single try, kXpWaitForever no limit.
constexpr unsigned int kXpWaitForever = 0xFFFFFFFF;

// A lock or event that can be taken, given back and tried.
class XpSyncObject {
public:
    virtual XpError Lock() = 0;
    virtual XpError Unlock() = 0;
    virtual XpError TryLock() = 0;
    virtual ~XpSyncObject();
};

// Recursive in-process mutex. Unlocking it from a thread that does not hold it is refused
// with kXpErrThreadNotOwner and leaves the mutex as it was.
class XpCriticalSection : public XpSyncObject, private boost::noncopyable {
public:
    XpCriticalSection();
    ~XpCriticalSection() override;

    XpError Lock() override;
    XpError Unlock() override;
    XpError TryLock() override;

private:
    friend class XpComboSyncObject;

    void noteLocked();
    bool heldByCaller() const;
    // Hands the ownership record over while a condition wait has the mutex released.
    int suspendOwnership();
    void resumeOwnership(int depth);

    XpNativeMutex mutex_;
    std::atomic<const void*> owner_; // identity of the holding thread; null while free
    int depth_;                      // recursion count; touched only by the holder
};

class XpComboSyncObject;
class XpMultiWaiterBase;

// Takes a synchronisation object for its own lifetime; gives it back at its end only when
// the lock succeeded. A null object locks nothing. On an XpManualEvent it waits until the
// event is set.
class XpSingleLock : private boost::noncopyable {
public:
    explicit XpSingleLock(XpSyncObject* object);
    XpSingleLock(XpComboSyncObject* object, unsigned int timeout);
    ~XpSingleLock();

    XpError GetError() const;

private:
    XpSyncObject* object_;
    XpError result_;
};

// End of one wait, fixed when the wait begins: the calendar time in whole seconds plus the
// time-out. A wait of t seconds thus ends between t - 1 and t seconds after it began, and
// wake-ups that find nothing to take do not extend it.
class XpWaitDeadline {
public:
    explicit XpWaitDeadline(unsigned int timeout);

    bool IsForever() const { return forever_; }
    bool HasPassed() const;
    std::int64_t Seconds() const { return seconds_; }

private:
    bool forever_;
    std::int64_t seconds_;
};

// Base of the objects built on one mutex and one condition variable. Multi-waits register
// as listeners and are woken with the waiting threads whenever the object signals.
//
// A subclass guards its state with ObjectLock(), waits with WaitUntilReady while holding it
// exactly once, and calls Signal() under it when the object may have become free. It
// declares `using XpComboSyncObject::Lock;` next to its Lock(timeout).
class XpComboSyncObject : public XpSyncObject, private boost::noncopyable {
public:
    ~XpComboSyncObject() override;

    XpError Lock() override;    // no limit
    XpError TryLock() override; // one try
    virtual XpError Lock(unsigned int timeout) = 0;

    void AddListener(XpMultiWaiterBase* waiter);
    void RemoveListener(XpMultiWaiterBase* waiter);

protected:
    XpComboSyncObject();

    XpCriticalSection& ObjectLock() { return lock_; }

    // Waits until ready() holds or the deadline passes (kXpErrThreadBusy).
    template <class Ready>
    XpError WaitUntilReady(const XpWaitDeadline& deadline, Ready ready) {
        while (!ready()) {
            const XpError error = WaitCondition(deadline);
            if (error != kXpErrSuccess) {
                return ready() ? kXpErrSuccess : error;
            }
        }
        return kXpErrSuccess;
    }

    // Wakes every waiting thread and every listening multi-wait.
    void Signal();

private:
    XpError WaitCondition(const XpWaitDeadline& deadline);
    void BroadcastCondition();

    XpCriticalSection lock_;
    std::vector<XpMultiWaiterBase*> listeners_;
    XpNativeCondition condition_;
};

// Manual-reset event: stays set, and lets every waiter through, until it is reset.
class XpManualEvent : public XpComboSyncObject {
public:
    explicit XpManualEvent(bool initialState);

    using XpComboSyncObject::Lock;
    // Returns at once when the event is set and leaves it set.
    XpError Lock(unsigned int timeout) override;
    // Sets the event.
    XpError Unlock() override;
    // Setting wakes every waiter; resetting wakes nobody.
    XpError SetOk(bool state);

private:
    bool state_;
};

constexpr unsigned int kXpSemaphoreNoMaximum = 0xFFFFFFFF;

// Counting semaphore with an optional maximum count.
class XpSemaphore : public XpComboSyncObject {
public:
    XpSemaphore(unsigned int initialCount, unsigned int maximum);

    using XpComboSyncObject::Lock;
    // Waits for a count above 0 and takes one.
    XpError Lock(unsigned int timeout) override;
    // Adds one unless the maximum is reached; succeeds either way.
    XpError Unlock() override;

private:
    friend class XpMultiWaiterBase;

    XpError LockBefore(const XpWaitDeadline& deadline);

    unsigned int count_;
    unsigned int maximum_;
};

// A thread and how many times it holds a lock.
class XpThreadRecord {
public:
    void setThreadId(XpNativeThreadID thread);
    void clearThreadId();
    // False for a record without a thread.
    bool isSameThread(XpNativeThreadID thread) const;

    std::int32_t count = 0;

private:
    bool hasThread_ = false;
    XpNativeThreadID thread_{};
};

// What the reader-writer locks share: the write lock with its recursion, the count of
// waiting writers, and the order of taking and giving back. Lock() takes the write lock.
class XpRwLockBase : public XpComboSyncObject {
public:
    using XpComboSyncObject::Lock;
    XpError Lock(unsigned int timeout) override;
    // Gives back the caller's write lock, or else one of its reads.
    XpError Unlock() override;
    virtual XpError RdLock(unsigned int timeout);
    virtual XpError TryRdLock();

protected:
    XpRwLockBase();

    bool writtenByOther(XpNativeThreadID caller) const;

    std::int32_t waitingWriters_ = 0;
    XpThreadRecord writer_; // count is the write recursion

private:
    // Called under the object's lock.
    virtual bool writableFor(XpNativeThreadID caller) = 0;
    virtual bool readableFor(XpNativeThreadID caller) = 0;
    virtual void takeRead(XpNativeThreadID caller) = 0;
    virtual void releaseRead(XpNativeThreadID caller) = 0;
    virtual bool readsHeld() const = 0;
};

// Reader-writer lock that lets writers go first: a reader waits while any writer waits.
// The writer may take the write lock again; a holder of the write lock that asks for a
// read lock waits until its time-out.
class XpRwLock : public XpRwLockBase {
public:
    XpRwLock();

private:
    bool writableFor(XpNativeThreadID caller) override;
    bool readableFor(XpNativeThreadID caller) override;
    void takeRead(XpNativeThreadID caller) override;
    void releaseRead(XpNativeThreadID caller) override;
    bool readsHeld() const override;

    std::int32_t readers_ = 0;
};

// Reader-writer lock that keeps a record per reading thread: reads are recursive, the only
// reader may take the write lock, and the writer's read requests count as writes.
class XpRwLockEx : public XpRwLockBase {
public:
    XpRwLockEx();

private:
    bool writableFor(XpNativeThreadID caller) override;
    bool readableFor(XpNativeThreadID caller) override;
    void takeRead(XpNativeThreadID caller) override;
    void releaseRead(XpNativeThreadID caller) override;
    bool readsHeld() const override;

    XpThreadRecord* readRecordOf(XpNativeThreadID caller);

    std::vector<XpThreadRecord> readers_;
};

// Handle of a started thread; created by XpThreadAllocAndBegin, freed by
// XpThreadJoinAndFree and never shared.
class XpThread : private boost::noncopyable {
public:
    virtual ~XpThread();

    bool IsCurrent() const;
    bool operator==(const XpThread& other) const;

    int GetPriority() const;
    XpError SetPriority(int priority);
    XpError RaisePriority();
    XpError LowerPriority();

private:
    friend XpThread* XpThreadAllocAndBegin(void* (*function)(void*), void* argument);
    friend XpError XpThreadJoinAndFree(XpThread* thread);

    XpThread();

    XpNativeThreadID thread_;
};

using XpThreadFunction = void* (*)(void*);

// Starts function(argument) on a new thread; null when the thread could not be started.
XpThread* XpThreadAllocAndBegin(XpThreadFunction function, void* argument);
// Waits for the thread, frees its handle and returns the value its function returned
// (as a 32-bit code). A null handle gives kXpErrThreadInvalidArgument; the thread's own
// handle gives kXpErrThreadJoinSelf and stays valid.
XpError XpThreadJoinAndFree(XpThread* thread);
// Ends the calling thread with the result.
void XpThreadEnd(std::int32_t result);
void XpThreadYield();
void XpThreadSleep(unsigned int milliseconds);

XpNativeThreadID XpGetCurrentNativeThreadID();
XpNativeProcessID XpGetCurrentNativeProcessID();
bool XpIsSameNativeThread(XpNativeThreadID first, XpNativeThreadID second);

// Keeps the floating-point rounding mode across a call on platforms that need it;
// nothing to keep here.
class XpTempFpuRcReset : private boost::noncopyable {
public:
    XpTempFpuRcReset() {}
    ~XpTempFpuRcReset() {}
};
