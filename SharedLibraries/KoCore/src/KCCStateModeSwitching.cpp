/*
 * Has the camera switch its mode and waits for the result. ModeSwitchAsking starts the switch and
 * ModeSwitchWaiting judges the answer: 0 leads to IDCPSequenceProcessing, anything else fails with
 * FailedModeSwitch. The outer state handles a cancel for both and holds the cleanup they share.
 */
#include "KCCStateModeSwitching.h"

#include "KCCStateErrorHandling.h"
#include "KCCStateIDCPSequenceProcessing.h"
#include "KCCStateIdling.h"
#include "KoCoreLog.h"

namespace KoCoreControllerState {

using namespace KoCoreControllerEvent;
using CoreError = KoCoreControllerStateMachine::CoreError;
using StepOutcome = KoCoreControllerStateMachine::StepOutcome;

ModeSwitching::ModeSwitching(my_context context) : my_base(context) {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ModeSwitch)");
}

// The old state is destroyed before the next one is constructed, so the mutex has been released by
// the time IDCPSequenceProcessing or Idling is entered.
ModeSwitching::~ModeSwitching() {
    outermost_context().releaseDeviceConnectionMutex();
}

// A switch still running on the camera thread ends before Idling's close, whose late
// answer Idling drops.
boost::statechart::result ModeSwitching::react(const RequestCancel&) {
    return CancelToIdling(*this, false);
}

ModeSwitchAsking::ModeSwitchAsking() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ModeSwitch - ModeSwitchAsking)");
}

boost::statechart::result ModeSwitchAsking::react(const RequestSwitchMode&) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this, [&] { machine.RequireMtpController()->ExecSwitch(); },
        [&] { return transit<ModeSwitchWaiting>(); });
}

ModeSwitchWaiting::ModeSwitchWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ModeSwitch - ModeSwitchWaiting)");
}

boost::statechart::result ModeSwitchWaiting::react(const NotifyModeSwitched& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this,
        [&] {
            const int result = Read<ResultArgument>(event).value_or(0);
            if (result != 0) {
                KoCoreLog::Core(KoCoreLog::kError, "NotifyModeSwitched Error : 0x%x",
                                static_cast<unsigned int>(result));
                return StepOutcome::Fail(CoreError::FailedModeSwitch);
            }
            // Queued for DeviceOpenAsking, the initial inner state of IDCPSequenceProcessing,
            // which would otherwise sit idle after the transition.
            post_event(RequestStartIDCPSequence(makeNoArg()));
            return StepOutcome::Proceed();
        },
        [&] { return transit<IDCPSequenceProcessing>(); });
}

} // namespace KoCoreControllerState
