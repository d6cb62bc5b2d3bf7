#pragma once

#include <map>
#include <string>
#include <typeinfo>

#include <boost/any.hpp>
#include <boost/optional.hpp>
#include <boost/statechart/event.hpp>

#include "IIdcpCommand.h"
#include "IKoCoreControllerCallback.h"
#include "KoMessage.h"
#include "RestLikeResponseCommands.h"
#include "XpSharedPtr.h"

// Everything the download sequence reacts to. Each event is a state-machine event and a
// queue message at once, so any thread can post it to the controller and the worker hands
// it to the machine as it is.
namespace KoCoreControllerEvent {

using ArgumentMap = KoMessage::ArgMap;
using ArgumentMapPtr = XpSharedPtr<ArgumentMap>;

// Message identifier of every event in the controller's queue (requests use 2).
constexpr int EVENT_MESSAGE_ID = 1;

// Argument keys. A reader needs the exact value type, so each key holds one type only.
constexpr int KEY_URL = 0;                   // std::string
constexpr int KEY_DEVICE_COUNT = 1;          // unsigned int
constexpr int KEY_RESULT = 2;                // int
constexpr int KEY_IDCP_COMMAND = 3;          // XpSharedPtr<IIdcpCommand>
constexpr int KEY_CONNECTION_ID = 4;         // unsigned int
constexpr int KEY_IN_IDBP_SESSION = 6;       // bool
constexpr int KEY_CORE_ERROR = 7;            // IKoCoreControllerCallback::CoreError
constexpr int KEY_DEVICE_RESULT_CODE = 8;    // int
constexpr int KEY_EXCLUSIVE_APPLICATION = 9; // std::string

// One event argument: its key and the one type stored under it. Posters and readers go
// through these, so each key's type is written here and nowhere else.
template <int Key, class T>
struct Argument {
    static constexpr int kKey = Key;
    using Type = T;
};
using UrlArgument = Argument<KEY_URL, std::string>;
using DeviceCountArgument = Argument<KEY_DEVICE_COUNT, unsigned int>;
using ResultArgument = Argument<KEY_RESULT, int>;
using IdcpCommandArgument = Argument<KEY_IDCP_COMMAND, XpSharedPtr<IIdcpCommand>>;
using ConnectionIdArgument = Argument<KEY_CONNECTION_ID, unsigned int>;
using InIdbpSessionArgument = Argument<KEY_IN_IDBP_SESSION, bool>;
using CoreErrorArgument = Argument<KEY_CORE_ERROR, IKoCoreControllerCallback::CoreError>;
using DeviceResultCodeArgument = Argument<KEY_DEVICE_RESULT_CODE, int>;
using ExclusiveApplicationArgument = Argument<KEY_EXCLUSIVE_APPLICATION, std::string>;

// Logs a value stored under the key as another type than the one asked for: a poster's
// slip, which the reader otherwise sees only as a missing argument.
void LogWrongArgumentType(const KoMessage& event, int key, const std::type_info& expected);

// The argument's value; nothing when it is missing or (logged) of another type.
template <class A>
boost::optional<typename A::Type> Read(const KoMessage& event) {
    boost::optional<typename A::Type> value = event.Arg<typename A::Type>(A::kKey);
    if (!value) {
        LogWrongArgumentType(event, A::kKey, typeid(typename A::Type));
    }
    return value;
}

// The received command as its class; empty when the event carries another command or none.
template <class Command>
XpSharedPtr<Command> ReadCommand(const KoMessage& event) {
    const boost::optional<XpSharedPtr<IIdcpCommand>> command = Read<IdcpCommandArgument>(event);
    return command ? XpSharedPtr<Command>(*command, XpSharedPtrDetail::tagDynamicCast())
                   : XpSharedPtr<Command>();
}

// What a received StartTask or CancelTask answer says.
struct TaskAnswer {
    enum class Kind {
        NotReceived, // the event carries another command, logged "<name> not created "
        Refused,     // a status outside 2xx, logged
        Answered,    // resultCode holds the camera's result code
    };
    Kind kind;
    int resultCode;
};

// Reads the answer that the command (empty when it was not one) holds.
TaskAnswer ReadTaskAnswer(const RestLikeResponseCommand* answer, const char* commandName);

// The received command as the answer of its class, named so in the log.
template <class Response>
TaskAnswer ReadTaskAnswer(const KoMessage& event, const char* commandName) {
    return ReadTaskAnswer(ReadCommand<Response>(event).get(), commandName);
}

// Stores the value under the argument's key, as the argument's type.
template <class A>
void Write(ArgumentMap& arguments, const typename A::Type& value) {
    arguments[A::kKey] = value;
}

// A fresh map holding the one entry.
ArgumentMapPtr makeAnArg(int key, const boost::any& value);
// A fresh map holding the one argument, as its type.
template <class A>
ArgumentMapPtr makeAnArg(const typename A::Type& value) {
    return makeAnArg(A::kKey, boost::any(value));
}
// A fresh empty map, for events without arguments.
ArgumentMapPtr makeNoArg();

// The machine copies an event it keeps (deferred or posted); the copy shares the map.
template <class MostDerived>
class EventBase : public boost::statechart::event<MostDerived>, public KoMessage {
public:
    explicit EventBase(const ArgumentMapPtr& arguments) : KoMessage(EVENT_MESSAGE_ID, arguments) {}
};

// Requests from the owner.
struct RequestBoot : EventBase<RequestBoot> {
    using EventBase::EventBase;
};
struct RequestCancel : EventBase<RequestCancel> {
    using EventBase::EventBase;
};
struct RequestStartDownloadingWithURL : EventBase<RequestStartDownloadingWithURL> {
    using EventBase::EventBase;
};
struct NotifyDeviceConnectConfirmed : EventBase<NotifyDeviceConnectConfirmed> {
    using EventBase::EventBase;
};
struct NotifyExclusiveAppConfirmed : EventBase<NotifyExclusiveAppConfirmed> {
    using EventBase::EventBase;
};
struct RequestRetryForDeviceBusy : EventBase<RequestRetryForDeviceBusy> {
    using EventBase::EventBase;
};

// Messages from the camera, each carrying the command under KEY_IDCP_COMMAND.
struct NotifyIDBPDeviceHello : EventBase<NotifyIDBPDeviceHello> {
    using EventBase::EventBase;
};
struct NotifyIDBPBye : EventBase<NotifyIDBPBye> {
    using EventBase::EventBase;
};
struct NotifyTCPTConnect : EventBase<NotifyTCPTConnect> {
    using EventBase::EventBase;
};
struct NotifyTCPTDisconnect : EventBase<NotifyTCPTDisconnect> {
    using EventBase::EventBase;
};
struct NotifyTCPTSendData : EventBase<NotifyTCPTSendData> {
    using EventBase::EventBase;
};
struct NotifyRESTLikeStartTaskResponse : EventBase<NotifyRESTLikeStartTaskResponse> {
    using EventBase::EventBase;
};
struct NotifyRESTLikeCancelTaskResponse : EventBase<NotifyRESTLikeCancelTaskResponse> {
    using EventBase::EventBase;
};
struct NotifyRESTLikeProgress : EventBase<NotifyRESTLikeProgress> {
    using EventBase::EventBase;
};
struct NotifyRESTLikeComplete : EventBase<NotifyRESTLikeComplete> {
    using EventBase::EventBase;
};

// Outcomes of camera requests and camera transport failures.
struct NotifyDeviceCount : EventBase<NotifyDeviceCount> {
    using EventBase::EventBase;
};
struct NotifyCheckExclusives : EventBase<NotifyCheckExclusives> {
    using EventBase::EventBase;
};
struct NotifyModeSwitched : EventBase<NotifyModeSwitched> {
    using EventBase::EventBase;
};
struct NotifyDeviceOpen : EventBase<NotifyDeviceOpen> {
    using EventBase::EventBase;
};
struct NotifyMtpError : EventBase<NotifyMtpError> {
    using EventBase::EventBase;
};

// Reports of the tunnelled connections.
struct NotifyNetworkConnected : EventBase<NotifyNetworkConnected> {
    using EventBase::EventBase;
};
struct NotifyNetworkDisconnected : EventBase<NotifyNetworkDisconnected> {
    using EventBase::EventBase;
};
struct NotifyNetworkSendDataResult : EventBase<NotifyNetworkSendDataResult> {
    using EventBase::EventBase;
};
struct NotifyNetworkError : EventBase<NotifyNetworkError> {
    using EventBase::EventBase;
};

// Steps the states chain through the machine's own queue.
struct RequestErrorHandle : EventBase<RequestErrorHandle> {
    using EventBase::EventBase;
};
struct RequestDeviceListRetrieve : EventBase<RequestDeviceListRetrieve> {
    using EventBase::EventBase;
};
struct RequestSearchDevice : EventBase<RequestSearchDevice> {
    using EventBase::EventBase;
};
struct RequestCheckExclusives : EventBase<RequestCheckExclusives> {
    using EventBase::EventBase;
};
struct RequestSwitchMode : EventBase<RequestSwitchMode> {
    using EventBase::EventBase;
};
struct RequestStartIDCPSequence : EventBase<RequestStartIDCPSequence> {
    using EventBase::EventBase;
};
struct RequestStartIDBPSession : EventBase<RequestStartIDBPSession> {
    using EventBase::EventBase;
};
struct RequestStartRESTLikeTransaction : EventBase<RequestStartRESTLikeTransaction> {
    using EventBase::EventBase;
};

} // namespace KoCoreControllerEvent
