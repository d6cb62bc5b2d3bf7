/*
 * Lets go of the camera on entry and starts a new sequence when the page asks for one. The start
 * request downloads the task data, stores it in the machine for the later start task command,
 * makes sure a camera controller exists, and moves to ConditionChecking with the device list
 * request already queued. A failure in any of these steps is reported as an error instead.
 */
#include "KCCStateIdling.h"

#include <string>

#include "KCCStateConditionChecking.h"
#include "KCCStateErrorHandling.h"
#include "KoCoreLog.h"

namespace KoCoreControllerState {

using namespace KoCoreControllerEvent;
using CoreError = KoCoreControllerStateMachine::CoreError;
using CoreStatus = KoCoreControllerStateMachine::CoreStatus;
using StepOutcome = KoCoreControllerStateMachine::StepOutcome;

// Derives from state rather than simple_state because the constructor needs outermost_context,
// which a simple_state cannot use that early. Both releases run on each entry, so they have to
// cope with a mutex already given back, as after ModeSwitching.
Idling::Idling(my_context context) : my_base(context) {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(Idling)");
    KoCoreControllerStateMachine& machine = outermost_context();
    machine.releaseDeviceAccessLock();
    machine.releaseDeviceConnectionMutex();
}

boost::statechart::result Idling::react(const RequestCancel& event) {
    return outermost_context().guardedReaction(
        *this, [&] { HandleRequestCancel(event); }, [&] { return discard_event(); });
}

void Idling::HandleRequestCancel(const RequestCancel&) {
    outermost_context().OnCoreNotifyStatus(CoreStatus::FinishToCancelSuccessfully);
}

boost::statechart::result Idling::react(const RequestStartDownloadingWithURL& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this,
        [&] {
            const std::string url = Read<UrlArgument>(event).value_or(std::string());
            XpSharedPtr<KoCoreControllerStateMachine::Bytes> data(
                new KoCoreControllerStateMachine::Bytes());
            // The download comes before the device access lock is requested, so a failed one takes
            // no camera resources.
            if (!machine.GetHttpData(url, data)) {
                KoCoreLog::Core(KoCoreLog::kError, "GetHttpData failed");
                return StepOutcome::Fail(CoreError::UnknownError);
            }
            machine.SetTaskData(data);
            // The controller made by the check for another instance may have been closed by
            // a return to Idling since; the sequence needs one from the camera count on.
            if (!machine.tryToGetDeviceAccessLock() ||
                machine.GetMtpController().get() == nullptr) {
                KoCoreLog::Core(KoCoreLog::kError, "No camera request controller for the sequence");
                return StepOutcome::Fail(CoreError::UsbConnectionError);
            }
            post_event(RequestDeviceListRetrieve(makeNoArg()));
            return StepOutcome::Proceed();
        },
        [&] { return transit<ConditionChecking>(); });
}

} // namespace KoCoreControllerState
