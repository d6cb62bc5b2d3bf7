/*
 * Lets one thread ask the controller's worker a question and sleep until it is answered. Execute,
 * on the worker, stores result and error and then sets the done event. WaitForDone, on the
 * caller's side, reads both fields only after that event.
 */
#include "KoCoreControllerRequest.h"

#include <exception>

#include "KoCoreController.h"
#include "KoCoreLog.h"
#include "KoCoreResultCodes.h"
#include "XpMultiWaiter.h"

KoCoreControllerRequest::KoCoreControllerRequest(const XpSharedPtr<ArgMap>& arguments)
    : KoMessage(REQUEST_MESSAGE_ID, arguments) {}

KoCoreControllerRequestCheckOtherInstance::KoCoreControllerRequestCheckOtherInstance()
    : KoCoreControllerRequest(XpSharedPtr<ArgMap>(new ArgMap())), result_(false),
      error_(kXpErrSuccess), done_(false) {}

XpError KoCoreControllerRequestCheckOtherInstance::Execute(KoCoreController* controller) {
    result_ = false;
    // The caller waits for the done event, so nothing may skip it.
    try {
        error_ = controller->HandleCheckOtherInstance(&result_);
    } catch (const std::exception& failure) {
        KoCoreLog::Core(KoCoreLog::kError, "HandleCheckOtherInstance failed: %s", failure.what());
        error_ = kXpErrGeneric;
    } catch (...) {
        KoCoreLog::Core(KoCoreLog::kError, "HandleCheckOtherInstance failed");
        error_ = kXpErrGeneric;
    }
    // Set last: the waiting thread reads result_ and error_ without a lock, relying on both being
    // written before this event.
    done_.SetOk(true);
    return error_;
}

XpError KoCoreControllerRequestCheckOtherInstance::WaitForDone(bool& otherInstance,
                                                               XpManualEvent* stopEvent) {
    XpSemaphore wakeUp(0, kXpSemaphoreNoMaximum);
    for (;;) {
        XpMultiLockOne wait(false, stopEvent, &done_, wakeUp, kXpWaitForever);
        if (wait.GetError() != kXpErrSuccess) {
            continue;
        }
        // The index follows the constructor's order, so 0 is stopEvent and the other one done_.
        if (wait.GetLockedIndex() == 0) {
            return kXpErrStopped;
        }
        otherInstance = result_;
        return error_;
    }
}
