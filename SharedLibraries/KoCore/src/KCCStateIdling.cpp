#include "KCCStateIdling.h"

#include <string>

#include "KCCStateConditionChecking.h"
#include "KCCStateErrorHandling.h"
#include "KoCoreLog.h"

namespace KoCoreControllerState {

using namespace KoCoreControllerEvent;
using CoreError = KoCoreControllerStateMachine::CoreError;
using CoreStatus = KoCoreControllerStateMachine::CoreStatus;

Idling::Idling(my_context context) : my_base(context) {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(Idling)");
    KoCoreControllerStateMachine& machine = outermost_context();
    machine.releaseDeviceAccessLock();
    machine.releaseDeviceConnectionMutex();
}

boost::statechart::result Idling::react(const RequestCancel& event) {
    if (!outermost_context().runReactionStep([&] { HandleRequestCancel(event); })) {
        return outermost_context().requestErrorHandleWithCoreError(*this, CoreError::UnknownError,
                                                                   0);
    }
    return discard_event();
}

void Idling::HandleRequestCancel(const RequestCancel&) {
    outermost_context().OnCoreNotifyStatus(CoreStatus::FinishToCancelSuccessfully);
}

boost::statechart::result Idling::react(const RequestStartDownloadingWithURL& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    bool downloaded = false;
    bool haveMtpController = false;
    const bool ran = machine.runReactionStep([&] {
        const std::string url = event.Arg<std::string>(KEY_URL).value_or(std::string());
        XpSharedPtr<KoCoreControllerStateMachine::Bytes> data(
            new KoCoreControllerStateMachine::Bytes());
        downloaded = machine.GetHttpData(url, data);
        if (!downloaded) {
            return;
        }
        machine.SetTaskData(data);
        // The controller made by the check for another instance may have been closed by a
        // return to Idling since; the sequence needs one from the camera count on.
        haveMtpController =
            machine.tryToGetDeviceAccessLock() && machine.GetMtpController().get() != nullptr;
        if (haveMtpController) {
            post_event(RequestDeviceListRetrieve(makeNoArg()));
        }
    });
    if (!ran) {
        return machine.requestErrorHandleWithCoreError(*this, CoreError::UnknownError, 0);
    }
    if (!downloaded) {
        KoCoreLog::Core(KoCoreLog::kError, "GetHttpData failed");
        return machine.requestErrorHandleWithCoreError(*this, CoreError::UnknownError, 0);
    }
    if (!haveMtpController) {
        KoCoreLog::Core(KoCoreLog::kError, "No camera request controller for the sequence");
        return machine.requestErrorHandleWithCoreError(*this, CoreError::UsbConnectionError, 0);
    }
    return transit<ConditionChecking>();
}

} // namespace KoCoreControllerState
