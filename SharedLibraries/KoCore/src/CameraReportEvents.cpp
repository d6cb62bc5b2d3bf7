/*
 * Translates what the camera side reports into events for the download sequence. Commands enter
 * through EventForIdcpCommand, which finds the protocol family by dynamic_cast and hands the
 * command to that family's switch; outcomes of queued requests enter through EventForMtpResult,
 * which picks by request type. Both end in makeEvent or in an empty pointer when nothing is to be
 * posted, so a caller must test the pointer before use. Nothing is kept between calls.
 */
#include "CameraReportEvents.h"

#include "IdbpCommand.h"
#include "IdcpCommandTypes.h"
#include "KoCoreControllerEvent.h"
#include "KoCoreLog.h"
#include "KoCoreResultCodes.h"
#include "KoVidPid.h"
#include "MtpRequestTypes.h"
#include "RestLikeCommand.h"
#include "TcptCommand.h"
#include "XpString.h"

using namespace KoCoreControllerEvent;

namespace {

// The count the sequence asks for covers every mode.
constexpr unsigned int kAllUsbModes = 0xF;

template <class Event>
XpSharedPtr<KoMessage> makeEvent(const ArgumentMapPtr& arguments) {
    // The new object goes straight into a pointer to KoMessage, so an Event named here must derive
    // from it.
    return XpSharedPtr<KoMessage>(new Event(arguments));
}

template <class Event>
XpSharedPtr<KoMessage> commandEvent(const XpSharedPtr<IIdcpCommand>& command) {
    return makeEvent<Event>(makeAnArg<IdcpCommandArgument>(command));
}

template <class Event>
XpSharedPtr<KoMessage> resultEvent(int result) {
    // Success is sent as the absence of ResultArgument, not as a zero: result 0 gives an event
    // without arguments, result 5 one with ResultArgument 5. A receiver must read a missing
    // argument as success.
    return makeEvent<Event>(result == 0 ? makeNoArg() : makeAnArg<ResultArgument>(result));
}

XpSharedPtr<KoMessage> dropped(const char* why) {
    KoCoreLog::Core(KoCoreLog::kWarning, "%s", why);
    return XpSharedPtr<KoMessage>();
}

XpSharedPtr<KoMessage> eventForIdbp(const XpSharedPtr<IIdcpCommand>& command,
                                    const IdbpCommand& idbp) {
    switch (idbp.GetIdbpCommandType()) {
    case IDBP_COMMAND_TYPE_PROXY_HELLO:
        // A known type that the sequence does not take from the camera; its own text keeps it
        // apart in the log from a type that the switch does not list.
        return dropped("Unexpected IDBP Command");
    case IDBP_COMMAND_TYPE_DEVICE_HELLO:
        return commandEvent<NotifyIDBPDeviceHello>(command);
    case IDBP_COMMAND_TYPE_BYE:
        return commandEvent<NotifyIDBPBye>(command);
    default:
        return dropped("Unknown IDBP Command");
    }
}

XpSharedPtr<KoMessage> eventForTcpt(const XpSharedPtr<IIdcpCommand>& command,
                                    const TcptCommand& tcpt) {
    switch (tcpt.GetTcptCommandType()) {
    case TCPT_COMMAND_TYPE_CONNECT:
        return commandEvent<NotifyTCPTConnect>(command);
    case TCPT_COMMAND_TYPE_DISCONNECT:
        return commandEvent<NotifyTCPTDisconnect>(command);
    case TCPT_COMMAND_TYPE_SEND_DATA:
        return commandEvent<NotifyTCPTSendData>(command);
    case TCPT_COMMAND_TYPE_NOTIFY:
        return dropped("Unexpected TCPT Command");
    default:
        return dropped("Unknown TCPT Command");
    }
}

XpSharedPtr<KoMessage> eventForRestLike(const XpSharedPtr<IIdcpCommand>& command,
                                        const RestLikeCommand& restLike) {
    switch (restLike.GetRestLikeCommandType()) {
    case REST_LIKE_COMMAND_TYPE_START_TASK_REQUEST:
    case REST_LIKE_COMMAND_TYPE_CANCEL_TASK_REQUEST:
        return dropped("Unexpected Command");
    case REST_LIKE_COMMAND_TYPE_START_TASK_RESPONSE:
        return commandEvent<NotifyRESTLikeStartTaskResponse>(command);
    case REST_LIKE_COMMAND_TYPE_CANCEL_TASK_RESPONSE:
        return commandEvent<NotifyRESTLikeCancelTaskResponse>(command);
    case REST_LIKE_COMMAND_TYPE_PROGRESS_NOTIFICATION:
        return commandEvent<NotifyRESTLikeProgress>(command);
    case REST_LIKE_COMMAND_TYPE_COMPLETE_NOTIFICATION:
        return commandEvent<NotifyRESTLikeComplete>(command);
    default:
        return dropped("Unknown Command");
    }
}

// Only the count over every mode is the sequence's; an answer without its two values is
// a failure of the count.
XpSharedPtr<KoMessage> eventForCount(int result, const std::vector<boost::any>& args) {
    // A failed count is reported whatever modes it was for, since the mask is looked at only after
    // this test.
    if (result != 0) {
        return makeEvent<NotifyDeviceCount>(makeAnArg<ResultArgument>(result));
    }
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so a missing
    // value and one of the wrong type both end as kXpErrMissingArgument. The size is tested first
    // because a shorter vector must not be indexed.
    const KoUsbMode* mask = args.size() >= 2 ? boost::any_cast<KoUsbMode>(&args[0]) : nullptr;
    const unsigned int* count =
        args.size() >= 2 ? boost::any_cast<unsigned int>(&args[1]) : nullptr;
    if (mask == nullptr || count == nullptr) {
        return makeEvent<NotifyDeviceCount>(
            makeAnArg<ResultArgument>(static_cast<int>(kXpErrMissingArgument)));
    }
    // A mask of 0x1 with a count of 1 gives no event, so a count over fewer modes is not taken for
    // the one that DeviceCountWaiting awaits.
    if (static_cast<unsigned int>(*mask) != kAllUsbModes) {
        return XpSharedPtr<KoMessage>();
    }
    return makeEvent<NotifyDeviceCount>(makeAnArg<DeviceCountArgument>(*count));
}

XpSharedPtr<KoMessage> eventForExclusiveCheck(int result, const std::vector<boost::any>& args) {
    if (result == 0) {
        return makeEvent<NotifyCheckExclusives>(makeNoArg());
    }
    ArgumentMapPtr arguments(new ArgumentMap());
    // The name is optional: without an XpStringT<char> in args[0] the event goes out with the
    // result alone, and the receiver has to cope with that.
    if (const XpStringT<char>* found =
            args.empty() ? nullptr : boost::any_cast<XpStringT<char>>(&args[0])) {
        Write<ExclusiveApplicationArgument>(*arguments, std::string(found->GetAnsiString()));
    }
    Write<ResultArgument>(*arguments, result);
    return makeEvent<NotifyCheckExclusives>(arguments);
}

} // namespace

XpSharedPtr<KoMessage> EventForIdcpCommand(const XpSharedPtr<IIdcpCommand>& command) {
    // A dynamic_cast of a null pointer gives null, so an empty command fails all three tests and
    // is dropped as an unknown protocol.
    const IIdcpCommand* received = command.get();
    if (const IdbpCommand* idbp = dynamic_cast<const IdbpCommand*>(received)) {
        return eventForIdbp(command, *idbp);
    }
    if (const TcptCommand* tcpt = dynamic_cast<const TcptCommand*>(received)) {
        return eventForTcpt(command, *tcpt);
    }
    if (const RestLikeCommand* restLike = dynamic_cast<const RestLikeCommand*>(received)) {
        return eventForRestLike(command, *restLike);
    }
    return dropped("Unknown IDCP Protocol");
}

XpSharedPtr<KoMessage> EventForMtpResult(int requestType, int result,
                                         const std::vector<boost::any>& args) {
    switch (requestType) {
    case MTP_REQUEST_COUNT_DEVICE:
        return eventForCount(result, args);
    case MTP_REQUEST_EXEC_SWITCH:
        return resultEvent<NotifyModeSwitched>(result);
    case MTP_REQUEST_OPEN_DEVICE:
        return resultEvent<NotifyDeviceOpen>(result);
    case MTP_REQUEST_SEND_MESSAGE:
        // A message that went out needs no event; only a failure is posted.
        return result == 0 ? XpSharedPtr<KoMessage>()
                           : makeEvent<NotifyMtpError>(makeAnArg<ResultArgument>(result));
    case MTP_REQUEST_CHECK_EXCLUSIVE_APPLICATIONS:
        return eventForExclusiveCheck(result, args);
    default:
        return XpSharedPtr<KoMessage>();
    }
}
