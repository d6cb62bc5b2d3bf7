/*
 * Makes REST-like commands in both directions: outgoing ones from a command type, incoming ones
 * from a deserializer. An outgoing request draws a request ID, and its type is noted under that ID
 * in requestIDCommandTypes_. An incoming response is recognised only through that note, which is
 * removed once used. The counter and the map are shared by both directions and guarded by lock_,
 * which comes from outside.
 */
#include "RestLikeCommandCreator.h"

#include "IdcpExceptions.h"
#include "IdcpLog.h"
#include "IdcpMadeCommand.h"
#include "RestLikeVocabulary.h"

namespace {

// Only these two types are numbered. Notifications keep the ID 0 from the default prefix, which is
// how makeReceived tells them apart.
bool isRequest(RestLikeCommandType commandType) {
    return commandType == REST_LIKE_COMMAND_TYPE_START_TASK_REQUEST ||
           commandType == REST_LIKE_COMMAND_TYPE_CANCEL_TASK_REQUEST;
}

// Refuses a type outside the set before anything is numbered.
XpSharedPtr<RestLikeCommand> makeCommand(RestLikeCommandType commandType) {
    switch (commandType) {
    case REST_LIKE_COMMAND_TYPE_START_TASK_REQUEST:
        return XpSharedPtr<RestLikeCommand>(new RestLikeStartTaskRequestCommand());
    case REST_LIKE_COMMAND_TYPE_START_TASK_RESPONSE:
        return XpSharedPtr<RestLikeCommand>(new RestLikeStartTaskResponseCommand());
    case REST_LIKE_COMMAND_TYPE_CANCEL_TASK_REQUEST:
        return XpSharedPtr<RestLikeCommand>(new RestLikeCancelTaskRequestCommand());
    case REST_LIKE_COMMAND_TYPE_CANCEL_TASK_RESPONSE:
        return XpSharedPtr<RestLikeCommand>(new RestLikeCancelTaskResponseCommand());
    case REST_LIKE_COMMAND_TYPE_PROGRESS_NOTIFICATION:
        return XpSharedPtr<RestLikeCommand>(new RestLikeProgressNotificationCommand());
    case REST_LIKE_COMMAND_TYPE_COMPLETE_NOTIFICATION:
        return XpSharedPtr<RestLikeCommand>(new RestLikeCompleteNotificationCommand());
    }
    throw IDCP::UnknownCommandException(
        IDCP::UnknownCommandException::CreateReasonStringByUnknownCommandType(
            PROTOCOL_TYPE_REST_LIKE, commandType));
}

// Passes on the prefix from the wire, so a received command keeps its sender's ID and uses up no
// number here.
template <typename Command>
XpSharedPtr<RestLikeCommand> received(const RestLikeCommonMessage& prefix) {
    return XpSharedPtr<RestLikeCommand>(new Command(prefix));
}

bool sameText(const XpStringT<char>& text, const XpStringT<char>& word) {
    return text.CompareNoCase(word) == 0;
}

[[noreturn]] void throwNoninterpretable(const char* field) {
    throw IDCP::CorruptedDataException(
        IDCP::CorruptedDataException::CreateReasonStringByNoninterpretableField(field));
}

} // namespace

RestLikeCommandCreator::RestLikeCommandCreator(std::uint16_t version,
                                               XpCriticalSection& factoryLock)
    : version_(version), lastRequestID_(0), lock_(factoryLock) {}

XpSharedPtr<RestLikeCommand> RestLikeCommandCreator::Create(RestLikeCommandType commandType) {
    XpSharedPtr<RestLikeCommand> command = makeCommand(commandType);
    if (isRequest(commandType)) {
        // Held over both steps, so no other thread can draw a number or look up a response between
        // the draw and the note. The two helpers lock again on the same thread, so the critical
        // section must be re-entrant.
        XpSingleLock guard(&lock_);
        const std::uint16_t requestID = getFreeRequestID();
        // Zero comes up when the counter wraps and can't be used, because it marks notifications.
        // This call fails, and the next one draws 1.
        if (requestID == 0)
            throw IDCP::SerializeDataException(
                "Unique Request ID could not generated for REST-Like Request Command.");
        command->setRequestID(requestID);
        setRequestIDCommandType(requestID, commandType);
    }
    // The version is checked here and not in the constructor, so a creator built with an
    // unsupported major version fails only when a command is made.
    command->SetVersion(version_);
    return command;
}

// Create returns the base class, so As casts down to the concrete one and throws if the class is
// another. By then the request ID has been drawn and noted.
XpSharedPtr<RestLikeStartTaskRequestCommand>
RestLikeCommandCreator::CreateStartTaskRequestCommand(const std::vector<unsigned char>& task) {
    XpSharedPtr<RestLikeStartTaskRequestCommand> command =
        IdcpMadeCommand::As<RestLikeStartTaskRequestCommand>(
            Create(REST_LIKE_COMMAND_TYPE_START_TASK_REQUEST),
            REST_LIKE_COMMAND_TYPE_START_TASK_REQUEST);
    command->SetXPD2FormatText(task);
    return command;
}

XpSharedPtr<RestLikeCancelTaskRequestCommand>
RestLikeCommandCreator::CreateCancelTaskRequestCommand(const XpStringT<char>& message) {
    XpSharedPtr<RestLikeCancelTaskRequestCommand> command =
        IdcpMadeCommand::As<RestLikeCancelTaskRequestCommand>(
            Create(REST_LIKE_COMMAND_TYPE_CANCEL_TASK_REQUEST),
            REST_LIKE_COMMAND_TYPE_CANCEL_TASK_REQUEST);
    command->SetMessage(message);
    return command;
}

std::uint16_t RestLikeCommandCreator::getFreeRequestID() {
    XpSingleLock guard(&lock_);
    // The first ID is 1, since the counter starts at 0. After 65535 the 16-bit counter wraps to 0,
    // which Create refuses.
    return ++lastRequestID_;
}

// Assignment replaces an older entry under the same number, so a late response to the older
// request would be classed by the newer one's type.
void RestLikeCommandCreator::setRequestIDCommandType(std::uint16_t requestID,
                                                     RestLikeCommandType commandType) {
    XpSingleLock guard(&lock_);
    // After the identifiers wrap, an unanswered request may still hold the number.
    requestIDCommandTypes_[requestID] = commandType;
}

// The protocol tag must already have been read, since saveText writes it ahead of the prefix where
// reading starts here. The prefix comes first because its length says how many bytes of text to
// take. The lock covers the whole call, as makeReceived searches and erases in the map without
// locking.
XpSharedPtr<RestLikeCommand> RestLikeCommandCreator::Create(IArchiveDeserializer& deserializer) {
    XpSingleLock guard(&lock_);
    RestLikeCommonMessage prefix;
    prefix.Load(deserializer);
    std::vector<unsigned char> text;
    deserializer.GetBytes(text, prefix.GetLength());

    RestLikeMessageParser parser;
    if (!parser.Parse(text))
        throwNoninterpretable("request-body/response-body in REST-Like Command.");

    XpSharedPtr<RestLikeCommand> command = makeReceived(prefix, parser);
    // An empty pointer means that no noted request fits the response; it becomes an exception
    // here, so callers never receive it.
    if (command.get() == nullptr) {
        IdcpLog::Error("Command Create Failed(deserializer)");
        throwNoninterpretable("REST-Like Command.");
    }
    // A response's map entry is already gone at this point, so one whose content fails to load
    // still uses up its request ID.
    command->Load(parser);
    return command;
}

XpSharedPtr<RestLikeCommand>
RestLikeCommandCreator::makeReceived(const RestLikeCommonMessage& prefix,
                                     const RestLikeMessageParser& parser) {
    const std::vector<XpStringT<char>>& tokens = parser.GetFirstLineTokens();
    // A first line with fewer than two tokens ends here with std::out_of_range.
    const XpStringT<char>& method = tokens.at(0);
    const XpStringT<char>& uri = tokens.at(1);

    // The ID has to be tested before the method, because requests and notifications are both
    // written with POST and the method alone can't separate them.
    if (prefix.GetRequestID() == 0) {
        if (sameText(uri, NOTIFY_URI_PROGRESS))
            return received<RestLikeProgressNotificationCommand>(prefix);
        if (sameText(uri, NOTIFY_URI_COMPLETE))
            return received<RestLikeCompleteNotificationCommand>(prefix);
        throw IDCP::UnknownUriException(
            IDCP::UnknownUriException::CreateReasonStringByUnknownNotificationUri(uri));
    }

    // POST with a nonzero ID is a request from the other side; any other method is taken for a
    // response.
    if (sameText(method, METHOD_NAME_POST)) {
        if (sameText(uri, REQ_URI_STARTTASK))
            return received<RestLikeStartTaskRequestCommand>(prefix);
        if (sameText(uri, REQ_URI_CANCELTASK))
            return received<RestLikeCancelTaskRequestCommand>(prefix);
        throw IDCP::UnknownUriException(
            IDCP::UnknownUriException::CreateReasonStringByUnknownUri(uri));
    }

    // If a start-task request went out as 7, a response with ID 7 becomes a start-task response
    // and the entry is erased. A second response with ID 7 then finds nothing and is refused.
    const auto request = requestIDCommandTypes_.find(prefix.GetRequestID());
    if (request == requestIDCommandTypes_.end()) {
        IdcpLog::Error("requestID not found %d", prefix.GetRequestID());
        return XpSharedPtr<RestLikeCommand>();
    }
    // The type is copied out first because erase invalidates the iterator.
    const RestLikeCommandType requestType = request->second;
    if (requestType == REST_LIKE_COMMAND_TYPE_START_TASK_REQUEST) {
        requestIDCommandTypes_.erase(request);
        return received<RestLikeStartTaskResponseCommand>(prefix);
    }
    if (requestType == REST_LIKE_COMMAND_TYPE_CANCEL_TASK_REQUEST) {
        requestIDCommandTypes_.erase(request);
        return received<RestLikeCancelTaskResponseCommand>(prefix);
    }
    return XpSharedPtr<RestLikeCommand>();
}
