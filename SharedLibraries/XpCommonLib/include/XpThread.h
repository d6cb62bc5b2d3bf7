#pragma once

#include <atomic>
#include <cstdint>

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
    std::atomic<const void*> owner_;  // identity of the holding thread; null while free
    int depth_;                       // recursion count; touched only by the holder
};

// Takes a synchronisation object for its own lifetime; gives it back at its end only when
// the lock succeeded. A null object locks nothing.
class XpSingleLock : private boost::noncopyable {
public:
    explicit XpSingleLock(XpSyncObject* object);
    ~XpSingleLock();

    XpError GetError() const;

private:
    XpSyncObject* object_;
    XpError result_;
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
