/*
 * Runs a message loop until a stop event is set. KoMessageEvent supplies the blocking form: its
 * next step sleeps until messages are available or stop is set, and pops only in the first case.
 */
#include "KoMessageLoop.h"

#include "XpMultiWaiter.h"

namespace KoMessageLoop {

void Run(XpManualEvent& stop, const Next& next, const Handle& handle, const Idle& idle) {
    while (stop.TryLock() != kXpErrSuccess) {
        // A null message does not end the loop; only the stop event does.
        const XpSharedPtr<KoMessage> message = next();
        if (message.get() != nullptr) {
            handle(message);
        }
        if (idle) {
            idle();
        }
    }
}

} // namespace KoMessageLoop

KoMessageEvent::KoMessageEvent() : available_(false), wakeUp_(0, kXpSemaphoreNoMaximum) {}

void KoMessageEvent::Set(bool messagesWait) {
    available_.SetOk(messagesWait);
}

bool KoMessageEvent::IsSet() {
    return available_.TryLock() == kXpErrSuccess;
}

bool KoMessageEvent::WaitForMessage(XpManualEvent& stop) {
    const XpMultiLockOne wait(false, &stop, &available_, wakeUp_, kXpWaitForever);
    // Index 1 is available_, the second event passed; a wake-up by stop gives false.
    return wait.GetError() == kXpErrSuccess && wait.GetLockedIndex() == 1;
}

void KoMessageEvent::Run(XpManualEvent& stop, const KoMessageLoop::Next& pop,
                         const KoMessageLoop::Handle& handle) {
    KoMessageLoop::Run(
        stop, [&] { return WaitForMessage(stop) ? pop() : XpSharedPtr<KoMessage>(); }, handle);
}
