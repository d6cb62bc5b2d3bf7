/*
 * Implements locks, conditions and threads on top of pthreads. The critical section pairs a
 * recursive mutex with its own record of owner and depth, and a condition wait sets that record
 * aside while the mutex is released. A started thread receives a heap record through a proxy and
 * hands its result back as a pointer-sized number, which the join turns into an error code. Each
 * XpThread returned by the start function must be given to XpThreadJoinAndFree, which joins the
 * thread and then frees the object.
 */
#include "XpThread.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "XpErrno_Linux.h"

namespace {

struct StartRecord {
    XpThreadFunction function;
    void* argument;
};

void* BeginThreadProxy(void* startRecord) {
    // The record is freed before the body runs, so a body that leaves through
    // XpThreadEnd leaves nothing behind.
    const StartRecord record = *static_cast<StartRecord*>(startRecord);
    delete static_cast<StartRecord*>(startRecord);
    return record.function(record.argument);
}

// A priority the policy refuses is the priority's fault, not a bad argument.
XpError xperrFromPriorityErr(int error) {
    if (error == EINVAL) {
        return kXpErrThreadInvalidPriority;
    }
    return XpThreadErrorFromErrno(error, {0, ENOTSUP, ENOSYS}, kXpErrThreadInvalidArgument);
}

} // namespace

XpCriticalSection::XpCriticalSection() : owner_(nullptr), depth_(0) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive, so a thread that already holds the lock can take it again; each successful Lock
    // needs its own Unlock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

XpCriticalSection::~XpCriticalSection() {
    pthread_mutex_destroy(&mutex_);
}

XpError XpCriticalSection::Lock() {
    const int error = pthread_mutex_lock(&mutex_);
    // The depth is a plain int that only the mutex protects, so it is touched only once the mutex
    // has been obtained.
    if (error == 0) {
        noteLocked();
    }
    return xperrFromPthreadErr(error);
}

XpError XpCriticalSection::TryLock() {
    const int error = pthread_mutex_trylock(&mutex_);
    if (error == 0) {
        noteLocked();
    }
    return xperrFromPthreadErr(error);
}

XpError XpCriticalSection::Unlock() {
    // Checked here rather than left to the mutex: a foreign unlock must not reach it.
    if (!heldByCaller()) {
        return kXpErrThreadNotOwner;
    }
    // The record is cleared before the mutex is released. Done afterwards, it could wipe out the
    // record of a thread that had just taken the lock.
    if (--depth_ == 0) {
        owner_.store(nullptr, std::memory_order_relaxed);
    }
    return xperrFromPthreadErr(pthread_mutex_unlock(&mutex_));
}

XpComboSyncObject::XpComboSyncObject() {
    pthread_cond_init(&condition_, nullptr); // calendar clock, as the deadlines are
}

XpComboSyncObject::~XpComboSyncObject() {
    pthread_cond_destroy(&condition_);
}

XpError XpComboSyncObject::WaitCondition(const XpWaitDeadline& deadline) {
    // The caller must hold lock_. A success here means only that the wait ended, and pthreads
    // allows wakeups without a signal, so the caller has to test its condition again.
    if (deadline.HasPassed()) {
        return kXpErrThreadBusy;
    }
    // The wait releases the mutex to other threads, so its ownership record goes with it.
    const int depth = lock_.suspendOwnership();
    int error = 0;
    if (deadline.IsForever()) {
        error = pthread_cond_wait(&condition_, &lock_.mutex_);
    } else {
        const timespec until{static_cast<time_t>(deadline.Seconds()), 0};
        error = pthread_cond_timedwait(&condition_, &lock_.mutex_, &until);
    }
    // pthreads takes the mutex again before returning on a timeout as well as on a wakeup, so the
    // record is restored in both cases.
    lock_.resumeOwnership(depth);
    return xperrFromPthreadErr(error);
}

void XpComboSyncObject::BroadcastCondition() {
    pthread_cond_broadcast(&condition_);
}

XpThread::XpThread() : thread_() {}

XpThread::~XpThread() = default;

bool XpThread::IsCurrent() const {
    return pthread_equal(thread_, pthread_self()) != 0;
}

bool XpThread::operator==(const XpThread& other) const {
    return pthread_equal(thread_, other.thread_) != 0;
}

int XpThread::GetPriority() const {
    int policy = 0;
    sched_param parameters{};
    // A failed query also gives 0, so the result alone does not tell failure from a real priority
    // of 0.
    if (pthread_getschedparam(thread_, &policy, &parameters) != 0) {
        return 0;
    }
    return parameters.sched_priority;
}

XpError XpThread::SetPriority(int priority) {
    int policy = 0;
    sched_param parameters{};
    // The current policy is read first and passed back, so that only the priority changes.
    const int error = pthread_getschedparam(thread_, &policy, &parameters);
    if (error != 0) {
        return xperrFromPriorityErr(error);
    }
    parameters.sched_priority = priority;
    return xperrFromPriorityErr(pthread_setschedparam(thread_, policy, &parameters));
}

XpError XpThread::RaisePriority() {
    // Reading and setting are two separate steps, so a change made by another thread in between is
    // overwritten.
    return SetPriority(GetPriority() + 1);
}

XpError XpThread::LowerPriority() {
    return SetPriority(GetPriority() - 1);
}

XpThread* XpThreadAllocAndBegin(XpThreadFunction function, void* argument) {
    XpThread* thread = new (std::nothrow) XpThread();
    StartRecord* record = new (std::nothrow) StartRecord{function, argument};
    // The order matters: pthread_create is reached only when both allocations worked. Once it
    // succeeds the record belongs to the new thread, which frees it; on any failure both objects
    // are freed here, and deleting a null pointer does nothing.
    if (thread == nullptr || record == nullptr ||
        pthread_create(&thread->thread_, nullptr, BeginThreadProxy, record) != 0) {
        delete record;
        delete thread;
        return nullptr;
    }
    return thread;
}

XpError XpThreadJoinAndFree(XpThread* thread) {
    if (thread == nullptr) {
        return kXpErrThreadInvalidArgument;
    }
    // Refused before pthread_join, since a thread waiting for its own end could never finish.
    if (thread->IsCurrent()) {
        return kXpErrThreadJoinSelf;
    }
    void* result = nullptr;
    const int error = pthread_join(thread->thread_, &result);
    if (error != 0) {
        // The object is not freed when the join fails, so the caller still owns it.
        return xperrFromPthreadErr(error);
    }
    delete thread;
    // The pointer is the number itself and not an address, so there is nothing to free or
    // dereference.
    return static_cast<XpError>(reinterpret_cast<std::uintptr_t>(result));
}

void XpThreadEnd(std::int32_t result) {
    // Ends the calling thread at once, without returning to the proxy; the number travels inside
    // the pointer value to whoever joins.
    pthread_exit(reinterpret_cast<void*>(static_cast<std::intptr_t>(result)));
}

void XpThreadYield() {
    sched_yield();
}

void XpThreadSleep(unsigned int milliseconds) {
    // nanosleep takes the whole 32-bit range of milliseconds, where a microsecond count
    // would overflow.
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal can cut the sleep short; nanosleep then writes the time left into the same
    // variable, and the loop sleeps only for that. 1500 ms starts as 1 second and 500000000
    // nanoseconds.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

XpNativeThreadID XpGetCurrentNativeThreadID() {
    return pthread_self();
}

XpNativeProcessID XpGetCurrentNativeProcessID() {
    return getpid();
}

bool XpIsSameNativeThread(XpNativeThreadID first, XpNativeThreadID second) {
    return pthread_equal(first, second) != 0;
}
