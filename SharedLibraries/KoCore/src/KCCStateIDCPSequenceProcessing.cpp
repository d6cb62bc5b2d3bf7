/*
 * Takes the camera from opening to an accepted start task, alternating between states that ask and
 * states that wait. An asking state reacts to a Request event, makes its call or sends its command
 * and moves to a waiting state, which judges the Notify event that comes back. Entering an asking
 * state does nothing by itself, so a successful step queues the Request event for it before the
 * transition. Each guardedReaction gets a first function that does the work and gives the outcome,
 * and a second that picks the next state; local flags carry the choice from one to the other.
 */
#include "KCCStateIDCPSequenceProcessing.h"

#include "IdbpByeCommand.h"
#include "IdbpHelloCommands.h"
#include "KCCStateErrorHandling.h"
#include "KCCStateIdling.h"
#include "KCCStateRESTLikeEstablished.h"
#include "KoCoreLog.h"
#include "KoCoreResultCodes.h"
#include "RestLikeResponseCommands.h"

namespace KoCoreControllerState {

using namespace KoCoreControllerEvent;
using CoreError = KoCoreControllerStateMachine::CoreError;
using CoreStatus = KoCoreControllerStateMachine::CoreStatus;
using StepOutcome = KoCoreControllerStateMachine::StepOutcome;

IDCPSequenceProcessing::IDCPSequenceProcessing() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing)");
}

// The Bye goes out whether or not the camera was opened: on an unopened camera its send
// fails, and Idling drops that report.
boost::statechart::result IDCPSequenceProcessing::react(const RequestCancel&) {
    return CancelToIdling(*this, true);
}

boost::statechart::result IDCPSequenceProcessing::react(const NotifyMtpError& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this,
        [&] {
            // The code from the transport goes only into the log, as 0x0 if the event has none;
            // the error reported is the same for each value.
            KoCoreLog::Core(KoCoreLog::kError, "NotifyMtpError Error : 0x%x",
                            static_cast<unsigned int>(Read<ResultArgument>(event).value_or(0)));
            return StepOutcome::Fail(CoreError::UsbConnectionError);
        },
        [&] { return discard_event(); });
}

DeviceOpenAsking::DeviceOpenAsking() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing - DeviceOpenAsking)");
}

// OpenDevice only begins the opening; the result is judged in DeviceOpenWaiting when
// NotifyDeviceOpen arrives. The step returns no outcome, so it can fail only by throwing.
boost::statechart::result DeviceOpenAsking::react(const RequestStartIDCPSequence&) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this, [&] { machine.RequireMtpController()->OpenDevice(); },
        [&] { return transit<DeviceOpenWaiting>(); });
}

DeviceOpenWaiting::DeviceOpenWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing - DeviceOpenWaiting)");
}

boost::statechart::result DeviceOpenWaiting::react(const NotifyDeviceOpen& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    // Declared outside both functions because the first sets it and the second reads it to choose
    // between waiting for a retry and going on.
    bool busy = false;
    return machine.guardedReaction(
        *this,
        [&] {
            const XpError result = static_cast<XpError>(Read<ResultArgument>(event).value_or(0));
            // This test has to come before the general one: busy is also a code other than
            // success, and would otherwise end the sequence with UsbConnectionError. It returns
            // Proceed because a busy camera is a status for the page, not a failure.
            if (result == kKoErrDeviceBusy) {
                busy = true;
                machine.OnCoreNotifyStatus(CoreStatus::DetectDeviceBusy);
                return StepOutcome::Proceed();
            }
            if (result != kXpErrSuccess) {
                KoCoreLog::Core(KoCoreLog::kError, "NotifyDeviceOpen Error : 0x%x", result);
                return StepOutcome::Fail(CoreError::UsbConnectionError);
            }
            // Posting only queues the event. It is handled after the transition, when
            // IDBPProxyHelloSending, the state that reacts to it, is active.
            post_event(RequestStartIDBPSession(makeNoArg()));
            return StepOutcome::Proceed();
        },
        [&] {
            return busy ? transit<DeviceRetryRequestWaiting>() : transit<IDBPProxyHelloSending>();
        });
}

DeviceRetryRequestWaiting::DeviceRetryRequestWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing - DeviceRetryRequestWaiting)");
}

// The retry goes back through DeviceOpenAsking with a new RequestStartIDCPSequence, the one event
// that state reacts to, so it takes the same path as the first attempt.
boost::statechart::result DeviceRetryRequestWaiting::react(const RequestRetryForDeviceBusy&) {
    return outermost_context().passOn<RequestStartIDCPSequence, DeviceOpenAsking>(*this);
}

IDBPProxyHelloSending::IDBPProxyHelloSending() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing - IDBPProxyHelloSending)");
}

// The Bye first ends an exchange that the camera may still hold from an earlier run.
boost::statechart::result IDBPProxyHelloSending::react(const RequestStartIDBPSession&) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this,
        [&] {
            // The Bye must go ahead of the ProxyHello; sent after it, it would end the exchange
            // that is just being opened.
            machine.SendBye();
            machine.SendCommand(
                machine.GetCommandCreator()->GetIdbpCommandCreator()->CreateProxyHelloCommand());
        },
        [&] { return transit<IDBPDeviceHelloWaiting>(); });
}

IDBPDeviceHelloWaiting::IDBPDeviceHelloWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing - IDBPDeviceHelloWaiting)");
}

boost::statechart::result IDBPDeviceHelloWaiting::react(const NotifyIDBPDeviceHello& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    bool accepted = false;
    return machine.guardedReaction(
        *this,
        [&] {
            const XpSharedPtr<IdbpDeviceHelloCommand> hello =
                ReadCommand<IdbpDeviceHelloCommand>(event);
            // An unreadable DeviceHello does not fail the sequence: accepted stays false, the
            // event is discarded and the state goes on waiting for another one.
            if (hello.get() == nullptr) {
                KoCoreLog::Core(KoCoreLog::kError, "IDBP DeviceHello not created ");
                return StepOutcome::Proceed();
            }
            const XpSharedPtr<IdcpCommandCreator> creator = machine.GetCommandCreator();
            const unsigned int restLike = creator->GetDefaultRestLikeVersion();
            // Both protocols have to pass, REST-like first and then TCPT. The versions come from
            // the command creator, so a change of its defaults also changes which cameras are
            // accepted here.
            if (!hello->IsSupportedProtocol(PROTOCOL_TYPE_REST_LIKE, restLike)) {
                KoCoreLog::Core(KoCoreLog::kError, "not supported protocol version 0x%X", restLike);
                return StepOutcome::Fail(CoreError::UnknownError);
            }
            const unsigned int tcpt = creator->GetDefaultTcptVersion();
            if (!hello->IsSupportedProtocol(PROTOCOL_TYPE_TCPT, tcpt)) {
                KoCoreLog::Core(KoCoreLog::kError, "not supported TCPT protocol version 0x%X",
                                tcpt);
                return StepOutcome::Fail(CoreError::UnknownError);
            }
            accepted = true;
            // Queued only after both checks, so a rejected camera leaves no start request behind.
            // The transition enters IDBPEstablished together with its initial inner state
            // RESTLikeStartTaskSending, which takes the event.
            post_event(RequestStartRESTLikeTransaction(makeNoArg()));
            return StepOutcome::Proceed();
        },
        [&] { return accepted ? transit<IDBPEstablished>() : discard_event(); });
}

IDBPEstablished::IDBPEstablished() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing - IDBPEstablished)");
}

// Handles the camera's Bye for the inner states; the transition to Idling also exits whichever of
// them is active. An unreadable Bye leaves everything as it is, and a normal one is not answered
// with a Bye from this side.
boost::statechart::result IDBPEstablished::react(const NotifyIDBPBye& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    bool ended = false;
    return machine.guardedReaction(
        *this,
        [&] {
            const XpSharedPtr<IdbpByeCommand> bye = ReadCommand<IdbpByeCommand>(event);
            if (bye.get() == nullptr) {
                KoCoreLog::Core(KoCoreLog::kError, "IDBP ByeCommand not created ");
                return StepOutcome::Proceed();
            }
            const ByeReason reason = bye->GetByeReason();
            if (reason != BYE_REASON_NORMAL_TERMINATION) {
                KoCoreLog::Core(KoCoreLog::kError,
                                "IDBP ByeCommand ByeReason is not normal-termination(%d)",
                                static_cast<int>(reason));
                return StepOutcome::Fail(CoreError::UnknownError);
            }
            ended = true;
            return StepOutcome::Proceed();
        },
        [&] { return ended ? transit<Idling>() : discard_event(); });
}

RESTLikeStartTaskSending::RESTLikeStartTaskSending() {
    KoCoreLog::Core(KoCoreLog::kInfo,
                    "state(IDCPSequenceProcessing - IDBPEstablished - StartTaskSending)");
}

// A task description the factory cannot carry (an empty one) makes it throw, which fails
// the reaction inside the open exchange.
boost::statechart::result RESTLikeStartTaskSending::react(const RequestStartRESTLikeTransaction&) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this,
        [&] {
            // These are the bytes Idling stored after the download, and a resend reads them again.
            // A null pointer is replaced by an empty block, so it ends like an empty task
            // description instead of being dereferenced.
            const XpSharedPtr<KoCoreControllerStateMachine::Bytes> task = machine.GetTaskData();
            machine.SendCommand(
                machine.GetCommandCreator()
                    ->GetRestLikeCommandCreator()
                    ->CreateStartTaskRequestCommand(
                        task.get() != nullptr ? *task : KoCoreControllerStateMachine::Bytes()));
        },
        [&] { return transit<RESTLikeStartTaskResponseWaiting>(); });
}

RESTLikeStartTaskResponseWaiting::RESTLikeStartTaskResponseWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo,
                    "state(IDCPSequenceProcessing - IDBPEstablished - StartTaskResponseWaiting)");
}

boost::statechart::result
RESTLikeStartTaskResponseWaiting::react(const NotifyRESTLikeStartTaskResponse& event) {
    enum class Next {
        Stay,
        Run,
        Resend
    };
    KoCoreControllerStateMachine& machine = outermost_context();
    // Stay is the default, so a path that returns Proceed without choosing a target keeps this
    // state waiting.
    Next next = Next::Stay;
    return machine.guardedReaction(
        *this,
        [&] {
            const TaskAnswer answer =
                ReadTaskAnswer<RestLikeStartTaskResponseCommand>(event, "StartTaskResponseCommand");
            // Only a Refused answer fails the sequence. Any other kind without a result code
            // proceeds with next still at Stay.
            if (answer.kind != TaskAnswer::Kind::Answered) {
                return answer.kind == TaskAnswer::Kind::Refused
                           ? StepOutcome::Fail(CoreError::UnknownError)
                           : StepOutcome::Proceed();
            }
            const int result = answer.resultCode;
            KoCoreLog::Core(KoCoreLog::kInfo, "StartTaskResponse command result-code %d", result);
            if (result == 0) {
                next = Next::Run;
                return StepOutcome::Proceed();
            }
            // With result 10, next becomes Resend and the request event is queued; the transition
            // enters RESTLikeStartTaskSending, which takes that event, sends the task again and
            // comes back to this state. A result such as 5 matches neither test and fails with
            // UnknownError below.
            if (result == 10) {
                KoCoreLog::Core(KoCoreLog::kWarning, "Resend StartTask");
                next = Next::Resend;
                post_event(RequestStartRESTLikeTransaction(makeNoArg()));
                return StepOutcome::Proceed();
            }
            KoCoreLog::Core(KoCoreLog::kWarning, "cannot Established");
            return StepOutcome::Fail(CoreError::UnknownError);
        },
        [&] {
            switch (next) {
            case Next::Run:
                return transit<RESTLikeEstablished>();
            case Next::Resend:
                return transit<RESTLikeStartTaskSending>();
            case Next::Stay:
                break;
            }
            return discard_event();
        });
}

} // namespace KoCoreControllerState
