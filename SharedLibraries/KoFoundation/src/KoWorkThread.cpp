/*
 * Runs a derived class's threadMain on its own thread and stops it by setting stopEvent_ and
 * joining. A derived class should stop the thread in its own destructor, as KoLogger does: when
 * the base destructor runs, the derived members are already gone.
 */
#include "KoWorkThread.h"

#include <cstdint>

KoWorkThread::KoWorkThread() : thread_(nullptr), stopEvent_(false) {}

KoWorkThread::~KoWorkThread() {
    RequestStopAndWaitUntilDone();
}

bool KoWorkThread::Start() {
    // A thread that has not been joined blocks a second start.
    if (thread_ != nullptr) {
        return false;
    }
    thread_ = XpThreadAllocAndBegin(&KoWorkThread::threadProc, this);
    return thread_ != nullptr;
}

XpError KoWorkThread::RequestStopAndWaitUntilDone() {
    const XpError setResult = stopEvent_.SetOk(true);
    if (thread_ == nullptr) {
        return setResult;
    }
    if (thread_->IsCurrent()) {
        // A thread cannot wait for itself; the handle stays for the owner to join.
        return kXpErrThreadJoinSelf;
    }
    const XpError result = XpThreadJoinAndFree(thread_);
    thread_ = nullptr;
    return result;
}

void KoWorkThread::uninitialize() {}

void* KoWorkThread::threadProc(void* self) {
    const XpError result = static_cast<KoWorkThread*>(self)->threadMain();
    return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}
