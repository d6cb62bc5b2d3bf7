/*
 * Reports the end of a task through a result code and three texts, carried in a JSON body. Save
 * writes all four fields even when they are empty, while Load takes those it finds. Result codes
 * from either side pass through SetResultCode, which admits a fixed set and maps the rest to one
 * invalid value.
 */
#include "RestLikeNotificationCommands.h"

#include "XpNeverDestroyed.h"

#include "RestLikeJsonBody.h"

namespace {

constexpr char COMPLETE_NOTIFICATION_NAME[] = "Complete Notification command";
const char COMPLETE_BODY_FIELD[] = "request-body in Complete Notification Command.";

// The ranges are inclusive and have gaps: 204 and 506 are accepted, 205 and 507 are not.
bool isCameraResultCode(int code) {
    return code == 0 || code == 100 || (code >= 200 && code <= 204) || code == 400 ||
           (code >= 500 && code <= 506) || code == 800;
}

} // namespace

// Starting from the invalid code means that a body without a result code is reported as invalid.
RestLikeCompleteNotificationCommand::RestLikeCompleteNotificationCommand()
    : resultCode_(REST_LIKE_COMPLETE_RESULT_CODE_INVALID) {}

RestLikeCompleteNotificationCommand::RestLikeCompleteNotificationCommand(
    const RestLikeCommonMessage& receivedPrefix)
    : RestLikeRequestOrNotificationCommand(receivedPrefix),
      resultCode_(REST_LIKE_COMPLETE_RESULT_CODE_INVALID) {}

void RestLikeCompleteNotificationCommand::Save(IArchiveSerializer& serializer) {
    KoJsonParser json;
    json.SetObject<int>(JSON_KEY_RESULTCODE, resultCode_);
    json.SetString(JSON_KEY_DESCRIPTION, description_);
    json.SetString(JSON_KEY_AUXDATA, auxData_);
    json.SetString(JSON_KEY_MESSAGE, message_);
    saveWithBody(serializer, RestLikeJsonBody::Write(json, COMPLETE_BODY_FIELD));
}

const XpStringT<char>& RestLikeCompleteNotificationCommand::GetCommandName() const {
    return XpLastingText<COMPLETE_NOTIFICATION_NAME>();
}

RestLikeCommandType RestLikeCompleteNotificationCommand::GetRestLikeCommandType() const {
    return REST_LIKE_COMMAND_TYPE_COMPLETE_NOTIFICATION;
}

void RestLikeCompleteNotificationCommand::Load(const RestLikeMessageParser& parser) {
    loadFirstLineAndHeader(parser);
    KoJsonParser json;
    // The body is parsed without a test for emptiness, unlike in the cancel-task request, where an
    // empty body has a meaning.
    RestLikeJsonBody::Parse(json, parser.GetBody(), COMPLETE_BODY_FIELD);
    // The condition tests whether a value was found, not the number itself, so a result code of 0
    // is still stored.
    if (const boost::optional<int> value = json.GetObject<int>(JSON_KEY_RESULTCODE))
        SetResultCode(*value);
    RestLikeJsonBody::ReadText(json, JSON_KEY_DESCRIPTION, description_);
    RestLikeJsonBody::ReadText(json, JSON_KEY_AUXDATA, auxData_);
    RestLikeJsonBody::ReadText(json, JSON_KEY_MESSAGE, message_);
}

void RestLikeCompleteNotificationCommand::SetResultCode(int value) {
    // An unlisted code doesn't throw and doesn't keep the old value: 205 is stored as
    // REST_LIKE_COMPLETE_RESULT_CODE_INVALID. The cast is thus reached only for listed codes.
    resultCode_ = isCameraResultCode(value)
                      ? static_cast<RestLikeCompleteNotificationResultCode>(value)
                      : REST_LIKE_COMPLETE_RESULT_CODE_INVALID;
}

void RestLikeCompleteNotificationCommand::SetDescription(const XpStringT<char>& value) {
    description_ = value;
}

void RestLikeCompleteNotificationCommand::SetAuxData(const XpStringT<char>& value) {
    auxData_ = value;
}

void RestLikeCompleteNotificationCommand::SetMessage(const XpStringT<char>& value) {
    message_ = value;
}

RestLikeCompleteNotificationResultCode RestLikeCompleteNotificationCommand::GetResultCode() const {
    return resultCode_;
}

const XpStringT<char>& RestLikeCompleteNotificationCommand::GetDescription() const {
    return description_;
}

const XpStringT<char>& RestLikeCompleteNotificationCommand::GetAuxData() const {
    return auxData_;
}

const XpStringT<char>& RestLikeCompleteNotificationCommand::GetMessage() const {
    return message_;
}

const XpStringT<char>& RestLikeCompleteNotificationCommand::contentType() const {
    return XpLastingText<CONTENT_TYPE_JSON>();
}

// makeReceived picks this class by the same constant, but only when the request ID is 0.
const XpStringT<char>& RestLikeCompleteNotificationCommand::commandURI() const {
    return XpLastingText<NOTIFY_URI_COMPLETE>();
}
