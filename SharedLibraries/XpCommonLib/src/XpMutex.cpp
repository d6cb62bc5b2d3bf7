#include "XpMutex.h"

XpMutex::XpMutex(const XpStringT<char>& name) : semaphoreId_(openSemaphore(name.GetBuffer())) {}

XpMutex::~XpMutex() = default;

XpError XpMutex::Lock(unsigned int timeout) {
    if (timeout != 0 && timeout != kXpWaitForever) {
        return kXpErrThreadInvalidArgument;
    }
    const XpNativeThreadID caller = XpGetCurrentNativeThreadID();
    {
        XpSingleLock guard(&ObjectLock());
        const XpError error = WaitUntilReady(XpWaitDeadline(timeout), [&] {
            return owner_.count == 0 || owner_.isSameThread(caller);
        });
        if (error != kXpErrSuccess) {
            return error;
        }
        owner_.setThreadId(caller);
        if (++owner_.count > 1) {
            return kXpErrSuccess;
        }
    }
    // Waiting for another process must not keep this process's threads from the object.
    const XpError error = takeSemaphore(timeout == kXpWaitForever);
    if (error != kXpErrSuccess) {
        XpSingleLock guard(&ObjectLock());
        owner_.count = 0;
        owner_.clearThreadId();
        // Threads that waited for this one to finish its first lock may try again.
        Signal();
    }
    return error;
}

XpError XpMutex::Unlock() {
    XpSingleLock guard(&ObjectLock());
    if (owner_.count > 0 && owner_.isSameThread(XpGetCurrentNativeThreadID()) &&
        --owner_.count == 0) {
        giveSemaphore();
        owner_.clearThreadId();
        Signal();
    }
    return kXpErrSuccess;
}
