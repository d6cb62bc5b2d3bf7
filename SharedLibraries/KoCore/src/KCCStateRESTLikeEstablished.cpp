/*
 * Looks after a running task: it relays the camera's TCP requests to network connections, passes
 * progress on and decides when the task is over. Connect, SendData and Disconnect commands work on
 * the controllers in tcpControllers, found by the id from the Connect command; network events
 * carry that id too, and closes and failed connections are told to the camera with a TCPT Notify.
 * Handlers that never change state go through stayAfter, the others choose their own outcome. A
 * finished task or an accepted cancel leads to Idling, a failure to ErrorHandling.
 */
#include "KCCStateRESTLikeEstablished.h"

#include <algorithm>
#include <string>
#include <vector>

#include "KCCStateErrorHandling.h"
#include "KCCStateIdling.h"
#include "KoCoreLog.h"
#include "KoTcpResultCodes.h"
#include "RestLikeNotificationCommands.h"
#include "RestLikeResponseCommands.h"
#include "TcptCommands.h"

namespace KoCoreControllerState {

using namespace KoCoreControllerEvent;
using CoreError = KoCoreControllerStateMachine::CoreError;
using CoreStatus = KoCoreControllerStateMachine::CoreStatus;
using StepOutcome = KoCoreControllerStateMachine::StepOutcome;

namespace {

// Shared by the search and the removal. It dereferences each entry, so the list must not hold null
// pointers; the one place that adds to it stores a newly created controller.
struct HasConnectionID {
    unsigned int id;
    bool operator()(const XpSharedPtr<KoTcpController>& controller) const {
        return controller->ConnectionId() == id;
    }
};

// An event without an id is treated as one for connection 0.
unsigned int connectionIdOf(const KoMessage& event) {
    return Read<ConnectionIdArgument>(event).value_or(0);
}

// An event without a result counts as 0, which the reactions here take as success.
int resultOf(const KoMessage& event) {
    return Read<ResultArgument>(event).value_or(0);
}

} // namespace

// The initial INVALID status differs from PROCESSING, so a cancel may be repeated even before the
// first progress message has arrived.
RESTLikeEstablished::RESTLikeEstablished() : lastStatus(REST_LIKE_PROGRESS_STATUS_INVALID) {
    KoCoreLog::Core(KoCoreLog::kInfo,
                    "state(IDCPSequenceProcessing - IDBPEstablished - Established)");
}

// Runs the handler under the guard and then discards the event, which keeps this state object
// alive. A transition to itself would build a new one and lose tcpControllers and lastStatus.
// Handlers return nothing, so they can fail the reaction only by throwing.
template <class Event>
boost::statechart::result
RESTLikeEstablished::stayAfter(void (RESTLikeEstablished::*handle)(const Event&),
                               const Event& event) {
    return outermost_context().guardedReaction(
        *this, [&] { (this->*handle)(event); }, [&] { return discard_event(); });
}

boost::statechart::result RESTLikeEstablished::react(const NotifyRESTLikeProgress& event) {
    return stayAfter(&RESTLikeEstablished::HandleRESTLikeProgress, event);
}

boost::statechart::result RESTLikeEstablished::react(const NotifyTCPTDisconnect& event) {
    return stayAfter(&RESTLikeEstablished::HandleTCPTDisconnect, event);
}

boost::statechart::result RESTLikeEstablished::react(const NotifyTCPTSendData& event) {
    return stayAfter(&RESTLikeEstablished::HandleTCPTSendData, event);
}

boost::statechart::result RESTLikeEstablished::react(const NotifyNetworkDisconnected& event) {
    return stayAfter(&RESTLikeEstablished::HandleNetworkDisconnected, event);
}

// Consuming the cancel here keeps it from the reaction of IDCPSequenceProcessing, which would go
// to Idling at once. A running task is asked to cancel first, and the state is left only when the
// camera's answer allows it.
boost::statechart::result RESTLikeEstablished::react(const RequestCancel& event) {
    return stayAfter(&RESTLikeEstablished::HandleRequestCancel, event);
}

void RESTLikeEstablished::HandleRESTLikeProgress(const NotifyRESTLikeProgress& event) {
    const XpSharedPtr<RestLikeProgressNotificationCommand> progress =
        ReadCommand<RestLikeProgressNotificationCommand>(event);
    if (progress.get() == nullptr) {
        KoCoreLog::Core(KoCoreLog::kError, "ProgressCommand not created ");
        return;
    }
    // Remembered for canRequestCancel. An unreadable message returns earlier and leaves the
    // previous status in force.
    lastStatus = progress->GetStatus();
    outermost_context().OnCoreNotifyDownloadProgress(IKoCoreControllerCallback::CoreDLProgress(
        progress->GetStatus(), progress->GetName(), progress->GetStatusText(),
        progress->GetPercent(), progress->GetTotalSize(), progress->GetEstimatedTime()));
}

// The entry stays until its connection reports the close.
void RESTLikeEstablished::HandleTCPTDisconnect(const NotifyTCPTDisconnect& event) {
    const XpSharedPtr<TcptDisconnectCommand> disconnect = ReadCommand<TcptDisconnectCommand>(event);
    if (disconnect.get() == nullptr) {
        KoCoreLog::Core(KoCoreLog::kError, "TCPT DisconnectCommand not created ");
        return;
    }
    const XpSharedPtr<KoTcpController> controller = findTcpControllerForID(disconnect->GetId());
    // The connection may have ended and left the list before this command was handled, so an
    // unknown id is ignored.
    if (controller.get() != nullptr) {
        controller->Disconnect();
    }
}

void RESTLikeEstablished::HandleTCPTSendData(const NotifyTCPTSendData& event) {
    const XpSharedPtr<TcptSendDataCommand> sendData = ReadCommand<TcptSendDataCommand>(event);
    if (sendData.get() == nullptr) {
        KoCoreLog::Core(KoCoreLog::kError, "TCPT SendDataCommand not created ");
        return;
    }
    const XpSharedPtr<KoTcpController> controller = findTcpControllerForID(sendData->GetId());
    if (controller.get() != nullptr) {
        // The bytes go into a new vector owned by the Buffer, so they do not depend on the
        // command, which is released when this method returns. The result of sending comes back
        // later as NotifyNetworkSendDataResult.
        controller->SendData(
            KoTcpController::Buffer(new std::vector<unsigned char>(sendData->TakeData())));
    }
}

void RESTLikeEstablished::HandleNetworkDisconnected(const NotifyNetworkDisconnected& event) {
    const unsigned int id = connectionIdOf(event);
    // The entry is removed first, so the list is already up to date if making the Notify throws. A
    // normal close is told with status 0 and CLOSED, whereas failures use status 1 and ERROR.
    removeTcpControllers(id);
    sendTCPTNotifyToDevice(id, 0, TCPT_NOTIFY_REASON_CLOSED);
}

void RESTLikeEstablished::HandleRequestCancel(const RequestCancel&) {
    KoCoreControllerStateMachine& machine = outermost_context();
    machine.SendCommand(
        machine.GetCommandCreator()->GetRestLikeCommandCreator()->CreateCancelTaskRequestCommand(
            XpStringT<char>("")));
}

boost::statechart::result
RESTLikeEstablished::react(const NotifyRESTLikeCancelTaskResponse& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    bool cancelled = false;
    return machine.guardedReaction(
        *this,
        [&] {
            const TaskAnswer answer = ReadTaskAnswer<RestLikeCancelTaskResponseCommand>(
                event, "CancelTaskResponseCommand");
            // A Refused answer ends the task with an error; any other kind without a result code
            // is passed over and the state keeps waiting.
            if (answer.kind != TaskAnswer::Kind::Answered) {
                return answer.kind == TaskAnswer::Kind::Refused
                           ? StepOutcome::Fail(CoreError::UnknownError)
                           : StepOutcome::Proceed();
            }
            const int result = answer.resultCode;
            if (result == REST_LIKE_RESULT_CODE_ACCEPTED) {
                // The Bye has to be sent before the transition, because entering Idling lets go of
                // the camera controller.
                machine.SendBye();
                machine.OnCoreNotifyStatus(CoreStatus::FinishToCancelSuccessfully);
                cancelled = true;
                return StepOutcome::Proceed();
            }
            if (result == REST_LIKE_RESULT_CODE_SEND_AGAIN) {
                KoCoreLog::Core(KoCoreLog::kWarning, "Resend CancelRequest");
                // The request is repeated only while the last reported status is not PROCESSING.
                // If it is PROCESSING, the cancel is dropped without an error and the task runs on
                // until another event ends it; otherwise the queued RequestCancel comes back to
                // this state and sends the command again.
                if (!canRequestCancel()) {
                    KoCoreLog::Core(KoCoreLog::kWarning, "Discard Resend CancelRequest");
                    return StepOutcome::Proceed();
                }
                post_event(RequestCancel(makeNoArg()));
                return StepOutcome::Proceed();
            }
            KoCoreLog::Core(KoCoreLog::kError, "IDCP Device cannot cancel a transaction %d",
                            result);
            return StepOutcome::Fail(CoreError::UnknownError);
        },
        [&] { return cancelled ? transit<Idling>() : discard_event(); });
}

// Ends the task on the camera's word. An unreadable message leaves completed false, so the state
// stays and waits for another.
boost::statechart::result RESTLikeEstablished::react(const NotifyRESTLikeComplete& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    bool completed = false;
    return machine.guardedReaction(
        *this,
        [&] {
            const XpSharedPtr<RestLikeCompleteNotificationCommand> complete =
                ReadCommand<RestLikeCompleteNotificationCommand>(event);
            if (complete.get() == nullptr) {
                KoCoreLog::Core(KoCoreLog::kError, "CompleteNotificationCommand not created ");
                return StepOutcome::Proceed();
            }
            const int result = complete->GetResultCode();
            if (result != REST_LIKE_COMPLETE_RESULT_CODE_FINISHED) {
                KoCoreLog::Core(KoCoreLog::kError, "Complete command result-code %d", result);
                // This failure passes on the device's own result code, unlike the others in this
                // state, so that the error report can include it.
                return StepOutcome::Fail(CoreError::ErrorFromDevice, result);
            }
            KoCoreLog::Core(KoCoreLog::kInfo, "Complete command result-code %d", result);
            machine.OnCoreNotifyStatus(CoreStatus::CompleteDownload);
            machine.SendBye();
            completed = true;
            return StepOutcome::Proceed();
        },
        [&] { return completed ? transit<Idling>() : discard_event(); });
}

// The outcome of the connect arrives later as its own event; the camera hears of it only
// when it failed.
boost::statechart::result RESTLikeEstablished::react(const NotifyTCPTConnect& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this,
        [&] {
            const XpSharedPtr<TcptConnectCommand> connect = ReadCommand<TcptConnectCommand>(event);
            if (connect.get() == nullptr) {
                KoCoreLog::Core(KoCoreLog::kError, "TCPT ConnectCommand not created ");
                return StepOutcome::Proceed();
            }
            const unsigned int id = connect->GetId();
            const XpStringT<char> hostName = connect->GetHostName();
            const unsigned short port = connect->GetPort();
            XpSharedPtr<KoTcpController> controller(new KoTcpController(&machine.GetTcpCallback()));
            std::string proxyHost;
            unsigned int proxyPort = 0;
            // The proxy is looked up separately for each host and port. An empty name and port 0
            // are the starting values and go to Connect if the lookup leaves them unchanged.
            machine.ResolveHttpProxy(std::string(hostName.GetAnsiString()), port, proxyHost,
                                     proxyPort);
            // Connect takes a 16-bit port, so the mask keeps the low 16 bits of the proxy port:
            // 8080 stays 8080, while 65616 would become 80.
            const XpError started =
                controller->Connect(id, hostName, port, XpStringT<char>(proxyHost),
                                    static_cast<unsigned short>(proxyPort & 0xFFFF));
            // A connect that cannot even start sends no later event, so the camera is told here.
            // The controller was not listed yet and needs no removal.
            if (started != kXpErrSuccess) {
                sendTCPTNotifyToDevice(id, 1, TCPT_NOTIFY_REASON_ERROR);
                return StepOutcome::Fail(CoreError::NetworkConnectionError);
            }
            // Listed as soon as the connect has started, not when it succeeds, so a later failure
            // event finds an entry to remove.
            tcpControllers.push_back(controller);
            return StepOutcome::Proceed();
        },
        [&] { return discard_event(); });
}

boost::statechart::result RESTLikeEstablished::react(const NotifyNetworkConnected& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this,
        [&] {
            const int result = resultOf(event);
            // Nothing is left to do on success, as the controller has been listed since the
            // Connect command.
            if (result == 0) {
                return StepOutcome::Proceed();
            }
            KoCoreLog::Core(KoCoreLog::kError, "Network Connect Error : 0x%x",
                            static_cast<unsigned int>(result));
            const unsigned int id = connectionIdOf(event);
            removeTcpControllers(id);
            sendTCPTNotifyToDevice(id, 1, TCPT_NOTIFY_REASON_ERROR);
            return StepOutcome::Fail(CoreError::NetworkConnectionError);
        },
        [&] { return discard_event(); });
}

// A failed send ends the whole task, not just its connection. No Notify is sent and no entry is
// removed one by one; the list goes away with the state when ErrorHandling is entered.
boost::statechart::result RESTLikeEstablished::react(const NotifyNetworkSendDataResult& event) {
    if (resultOf(event) == 0) {
        return discard_event();
    }
    return outermost_context().requestErrorHandleWithCoreError(
        *this, CoreError::NetworkConnectionError, 0);
}

// A peer that closed its side ends only its connection; any other failure ends the task.
boost::statechart::result RESTLikeEstablished::react(const NotifyNetworkError& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this,
        [&] {
            const unsigned int id = connectionIdOf(event);
            // Removal and Notify come before the result is examined, so the camera learns of the
            // lost connection whether or not the task goes on.
            removeTcpControllers(id);
            sendTCPTNotifyToDevice(id, 1, TCPT_NOTIFY_REASON_ERROR);
            if (resultOf(event) == static_cast<int>(kTcpErrEndOfFile)) {
                return StepOutcome::Proceed();
            }
            return StepOutcome::Fail(CoreError::NetworkConnectionError);
        },
        [&] { return discard_event(); });
}

// Gives back a shared pointer, so the controller stays alive for the caller even if its entry is
// removed meanwhile. The pointer is empty when no entry has the id, and callers must test it; if
// several match, the first one added is used.
XpSharedPtr<KoTcpController> RESTLikeEstablished::findTcpControllerForID(unsigned int id) const {
    const auto found =
        std::find_if(tcpControllers.begin(), tcpControllers.end(), HasConnectionID{id});
    return found != tcpControllers.end() ? *found : XpSharedPtr<KoTcpController>();
}

// A Notify that cannot be made throws, which fails the reaction.
void RESTLikeEstablished::sendTCPTNotifyToDevice(unsigned int id, unsigned short status,
                                                 TcptNotifyReason reason) {
    KoCoreControllerStateMachine& machine = outermost_context();
    machine.SendCommand(machine.GetCommandCreator()->GetTcptCommandCreator()->CreateNotifyCommand(
        id, status, reason));
}

// Consulted only before a cancel is repeated; the page's first cancel is sent whatever the status.
bool RESTLikeEstablished::canRequestCancel() const {
    return lastStatus != REST_LIKE_PROGRESS_STATUS_PROCESSING;
}

// Removes each entry with this id, and does nothing if there is none, so a repeated event for the
// same connection does no harm to the list.
void RESTLikeEstablished::removeTcpControllers(unsigned int id) {
    tcpControllers.remove_if(HasConnectionID{id});
}

} // namespace KoCoreControllerState
