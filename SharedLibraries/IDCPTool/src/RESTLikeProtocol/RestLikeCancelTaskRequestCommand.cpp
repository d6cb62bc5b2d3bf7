/*
 * Carries a request to cancel a task, with one optional text as its JSON body. Save and Load
 * mirror each other: an empty message gives an empty body, not a JSON object holding an empty
 * string. Framing, first line and header are left to the inherited saveWithBody and
 * loadFirstLineAndHeader.
 */
#include "RestLikeRequestCommands.h"

#include "XpNeverDestroyed.h"

#include "RestLikeJsonBody.h"

namespace {

constexpr char CANCEL_TASK_REQUEST_NAME[] = "CancelTask Request command";

} // namespace

RestLikeCancelTaskRequestCommand::RestLikeCancelTaskRequestCommand() = default;

// The received prefix goes to the base class, so the command keeps the request ID it arrived with.
RestLikeCancelTaskRequestCommand::RestLikeCancelTaskRequestCommand(
    const RestLikeCommonMessage& receivedPrefix)
    : RestLikeRequestOrNotificationCommand(receivedPrefix) {}

void RestLikeCancelTaskRequestCommand::Save(IArchiveSerializer& serializer) {
    XpStringT<char> body;
    if (!message_.IsEmpty()) {
        KoJsonParser json;
        json.SetString(JSON_KEY_MESSAGE, message_);
        body = RestLikeJsonBody::Write(json, "request-body in Cancel Task Request Command.");
    }
    saveWithBody(serializer, body);
}

const XpStringT<char>& RestLikeCancelTaskRequestCommand::GetCommandName() const {
    return XpLastingText<CANCEL_TASK_REQUEST_NAME>();
}

RestLikeCommandType RestLikeCancelTaskRequestCommand::GetRestLikeCommandType() const {
    return REST_LIKE_COMMAND_TYPE_CANCEL_TASK_REQUEST;
}

void RestLikeCancelTaskRequestCommand::Load(const RestLikeMessageParser& parser) {
    // This runs before the test for an empty body, so a request without a message still has its
    // first line and header processed.
    loadFirstLineAndHeader(parser);
    // The empty body is how a request without a message is written.
    if (parser.GetBody().IsEmpty())
        return;
    KoJsonParser json;
    RestLikeJsonBody::Parse(json, parser.GetBody(), "request-body in CancelTask Request Command.");
    RestLikeJsonBody::ReadText(json, JSON_KEY_MESSAGE, message_);
}

void RestLikeCancelTaskRequestCommand::SetMessage(const XpStringT<char>& value) {
    message_ = value;
}

const XpStringT<char>& RestLikeCancelTaskRequestCommand::GetMessage() const {
    return message_;
}

const XpStringT<char>& RestLikeCancelTaskRequestCommand::contentType() const {
    return XpLastingText<CONTENT_TYPE_JSON>();
}

// The same constant is compared in RestLikeCommandCreator::makeReceived to choose this class, so
// sending and receiving agree on the URI.
const XpStringT<char>& RestLikeCancelTaskRequestCommand::commandURI() const {
    return XpLastingText<REQ_URI_CANCELTASK>();
}
