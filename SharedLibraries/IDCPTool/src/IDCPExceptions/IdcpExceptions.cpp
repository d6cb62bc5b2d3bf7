/*
 * Builds the reason texts for the IDCP exceptions. The public functions turn their arguments into
 * std::string parts with the helpers at the top and join them, so they keep no state and can be
 * called in any order. Typed command and protocol values are shown by name, while numbers taken
 * from a message that may match no enumerator are printed as they are.
 */
#include "IdcpExceptions.h"

namespace IDCP {

namespace {

// A value outside the three known protocols, such as the invalid type, gets a general name, so the
// error can still be reported.
std::string GetProtocolName(ProtocolType protocol) {
    switch (protocol) {
    case PROTOCOL_TYPE_IDBP:
        return "IDBP";
    case PROTOCOL_TYPE_TCPT:
        return "TCP-Tunnelling Protocol";
    case PROTOCOL_TYPE_REST_LIKE:
        return "REST-Like Protocol";
    default:
        return "Unknown Protocol";
    }
}

// A new command type needs its own case here, or its creation failures are reported under the
// general name.
std::string GetIdbpCommandName(IdbpCommandType commandType) {
    switch (commandType) {
    case IDBP_COMMAND_TYPE_PROXY_HELLO:
        return "ProxyHello";
    case IDBP_COMMAND_TYPE_DEVICE_HELLO:
        return "DeviceHello";
    case IDBP_COMMAND_TYPE_BYE:
        return "Bye";
    default:
        return "Unknown IDBP command";
    }
}

// Requests and responses have separate names, so the text tells the two halves of a task command
// apart.
std::string GetRestLikeCommandName(RestLikeCommandType commandType) {
    switch (commandType) {
    case REST_LIKE_COMMAND_TYPE_START_TASK_REQUEST:
        return "StartTask Request";
    case REST_LIKE_COMMAND_TYPE_START_TASK_RESPONSE:
        return "StartTask Response";
    case REST_LIKE_COMMAND_TYPE_CANCEL_TASK_REQUEST:
        return "CancelTask Request";
    case REST_LIKE_COMMAND_TYPE_CANCEL_TASK_RESPONSE:
        return "CancelTask Response";
    case REST_LIKE_COMMAND_TYPE_PROGRESS_NOTIFICATION:
        return "Progress Notification";
    case REST_LIKE_COMMAND_TYPE_COMPLETE_NOTIFICATION:
        return "Complete Notification";
    default:
        return "Unknown REST-Like command";
    }
}

// The result is used both for a zero ID and for a failed creation, so a name must fit into the
// middle of either sentence.
std::string GetTcptCommandName(TcptCommandType commandType) {
    switch (commandType) {
    case TCPT_COMMAND_TYPE_CONNECT:
        return "Connect";
    case TCPT_COMMAND_TYPE_DISCONNECT:
        return "Disconnect";
    case TCPT_COMMAND_TYPE_SEND_DATA:
        return "SendData";
    case TCPT_COMMAND_TYPE_NOTIFY:
        return "Notify";
    default:
        return "Unknown TCP-Tunnelling Protocol command";
    }
}

// Copies by length, so a zero byte inside the text does not cut it short.
std::string Text(const XpStringT<char>& text) {
    return std::string(text.GetBuffer(), static_cast<std::size_t>(text.Length()));
}

// Takes a wide unsigned type so that sizes and 16-bit or 32-bit fields convert without loss. A
// negative argument would wrap to a huge number, so signed values go straight to std::to_string
// instead.
std::string Number(unsigned long long value) {
    return std::to_string(value);
}

// Shared by the IDBP, REST-like and TCPT variants below to keep their wording the same; callers
// pass the bare command name, as the word "command" is added here.
std::string FailToCreate(const std::string& commandName) {
    return "Fail to create " + commandName + " command for reason other than memory allocation.";
}

} // namespace

// The Bye body calls this on any mismatch, so bodyLength can also be the smaller number, for
// example 5 against 8; the two values in the text show which case it was.
std::string InconsistentDataException::CreateReasonStringByBodyLengthIsExceededLengthValueInHeader(
    const XpStringT<char>& commandName, std::size_t bodyLength, std::size_t lengthValue) {
    return "The message body length of '" + Text(commandName) +
           "' command is exceeded the value of Length field in meessage header. "
           "(message body length=" +
           Number(bodyLength) + ", value of Length in message header=" + Number(lengthValue) + ")";
}

// Both lengths have the same type, so the compiler does not notice swapped arguments; the actual
// length comes first.
std::string InconsistentDataException::CreateReasonStringByFieldLengthTooLong(
    const XpStringT<char>& field, std::size_t actualLength, std::size_t requiredLength) {
    return "The actual length of '" + Text(field) +
           "' is exceeded the required length. (actual legnth=" + Number(actualLength) +
           ", required length=" + Number(requiredLength) + ")";
}

// Versions are printed as plain decimals, so 0x0100 would read 256, unlike the dotted form used
// for insufficient protocols.
std::string NonSupportedProtocolException::CreateReasonStringByProtocolVersion(
    ProtocolType protocol, std::uint16_t detectedVersion, std::uint16_t supportedVersion) {
    return "Non-supported version of " + GetProtocolName(protocol) +
           " detected. (detected=" + Number(detectedVersion) +
           ", supported=" + Number(supportedVersion) + ")";
}

// Takes the raw number instead of a command enum, because a refused value has no name to look up.
std::string UnknownCommandException::CreateReasonStringByUnknownCommandType(ProtocolType protocol,
                                                                            std::uint32_t value) {
    return "Unknown command type is detected in '" + GetProtocolName(protocol) +
           "'. (value of command type =" + Number(value) + ")";
}

std::string
CorruptedDataException::CreateReasonStringByNoninterpretableField(const XpStringT<char>& field) {
    return "Non-interpretable field is detected. (" + Text(field) + ")";
}

std::string
CorruptedDataException::CreateReasonStringByInsufficientField(const XpStringT<char>& field) {
    return "Insufficient field is detected. (" + Text(field) + ")";
}

// The caller has already decided that the length is wrong; this only formats it, for example 2
// actual against 6 required for a protocol entry that is cut off.
std::string CorruptedDataException::CreateReasonStringByFieldLengthTooShort(
    const XpStringT<char>& field, std::size_t actualLength, std::size_t requiredLength) {
    return "The actual length of '" + Text(field) +
           "' is not identical required length. (actual legnth=" + Number(actualLength) +
           ", required length=" + Number(requiredLength) + ")";
}

// The signed parameters let a negative value print as it is. The field name appears twice in the
// text, so it is converted once and kept.
std::string CorruptedDataException::nonsuitableFieldValue(const XpStringT<char>& field,
                                                          long long value, long long suitable) {
    const std::string name = Text(field);
    return "Non-suitable value of " + name + " is specified. (Value of " + name + "=" +
           std::to_string(value) + ", suitable value=" + std::to_string(suitable) + ")";
}

std::string InsufficientProtocolsException::CreateReasonStringByInsufficientProtocols(
    ProtocolType protocol, std::uint16_t requiredVersion) {
    // A REST-like version holds major and minor in one byte each, so 0x0102 reads 1.2, while the
    // same value for another protocol reads 258.
    const std::string version =
        protocol == PROTOCOL_TYPE_REST_LIKE
            ? Number(requiredVersion >> 8) + "." + Number(requiredVersion & 0xFFu)
            : Number(requiredVersion);
    return "Insufficient protocol detected. (protocol=" + GetProtocolName(protocol) +
           ", required version=" + version + ")";
}

std::string UnknownProtocolException::CreateReasonStringByUnknownProtocolType(std::uint16_t value) {
    return "Unknown protocol type is detected. (value of protocol type =" + Number(value) + ")";
}

std::string UnknownUriException::CreateReasonStringByUnknownUri(const XpStringT<char>& uri) {
    return "Unknown URI is specified in the REST-Like Protocol message.  (uri='" + Text(uri) + ")";
}

std::string
UnknownUriException::CreateReasonStringByUnknownNotificationUri(const XpStringT<char>& uri) {
    return "Unknown URI is specified in the REST-Like Protocol Notification message.  (uri='" +
           Text(uri) + ")";
}

// Names the command as well, since here the URI is wrong for that particular command type.
std::string UnknownUriException::CreateReasonStringByNonsuitableUriInRestLikeCommand(
    RestLikeCommandType commandType, const XpStringT<char>& uri) {
    return "Non suitable URI is specified in " + GetRestLikeCommandName(commandType) +
           " command. (uri='" + Text(uri) + "')";
}

// Only the command type is passed, because the ID in question is zero by definition.
std::string
ProhibitedTcptIdException::CreateReasonStringByTcptIdIsZero(TcptCommandType commandType) {
    return "It is prohibited that the value of ID of " + GetTcptCommandName(commandType) +
           " command set to zero.";
}

// For failures where only the protocol is known; IdcpCommandCreator::Create uses it when it ends
// up without a command.
std::string FailToCreateCommandException::CreateReasonStringUnknownCommand(ProtocolType protocol) {
    return "Fail to create IDCP command for reason other than memory allocation. (Protocol=" +
           GetProtocolName(protocol) + ")";
}

std::string
FailToCreateCommandException::CreateReasonStringIdbpCommand(IdbpCommandType commandType) {
    return FailToCreate(GetIdbpCommandName(commandType));
}

std::string
FailToCreateCommandException::CreateReasonStringRestLikeCommand(RestLikeCommandType commandType) {
    return FailToCreate(GetRestLikeCommandName(commandType));
}

std::string
FailToCreateCommandException::CreateReasonStringTcptCommand(TcptCommandType commandType) {
    return FailToCreate(GetTcptCommandName(commandType));
}

// Goes through the zero-terminated form, so text after an embedded zero byte is lost, whereas Text
// keeps it.
XpStringT<char> ConvertToXpString(const std::string& text) {
    return XpStringT<char>(text.c_str());
}

} // namespace IDCP
