/*
 * Carries an XPD2 description as the whole body of a start-task request. The description is held
 * as bytes but sent as text, so SetXPD2FormatText accepts only bytes that come through that
 * conversion unchanged. Load uses the same setter, which puts received and locally set
 * descriptions under one rule.
 */
#include "RestLikeRequestCommands.h"

#include "XpNeverDestroyed.h"

#include "IdcpExceptions.h"

#include <algorithm>

namespace {

constexpr char START_TASK_REQUEST_NAME[] = "StartTask Request command";
const char XPD2_FORMAT_TEXT_FIELD[] = "XPD2 format text";

// The text the description is sent as; it keeps the bytes whole only when they are
// valid UTF-8 without a zero byte.
XpStringT<char> asText(const std::vector<unsigned char>& bytes) {
    XpStringT<char> text;
    text.AssignUTF8Char(bytes);
    return text;
}

// Converts the bytes and compares the result with the input. The length test must come first: if 3
// bytes became a text of length 1, it ends the check before std::equal could read past the text.
bool travelsWhole(const std::vector<unsigned char>& bytes) {
    const XpStringT<char> text = asText(bytes);
    return static_cast<std::size_t>(text.Length()) == bytes.size() &&
           std::equal(bytes.begin(), bytes.end(),
                      reinterpret_cast<const unsigned char*>(text.GetBuffer()));
}

} // namespace

RestLikeStartTaskRequestCommand::RestLikeStartTaskRequestCommand() = default;

RestLikeStartTaskRequestCommand::RestLikeStartTaskRequestCommand(
    const RestLikeCommonMessage& receivedPrefix)
    : RestLikeRequestOrNotificationCommand(receivedPrefix) {}

void RestLikeStartTaskRequestCommand::Save(IArchiveSerializer& serializer) {
    saveWithBody(serializer, asText(xpd2FormatText_));
}

const XpStringT<char>& RestLikeStartTaskRequestCommand::GetCommandName() const {
    return XpLastingText<START_TASK_REQUEST_NAME>();
}

RestLikeCommandType RestLikeStartTaskRequestCommand::GetRestLikeCommandType() const {
    return REST_LIKE_COMMAND_TYPE_START_TASK_REQUEST;
}

// The body is turned back into UTF-8 bytes and checked by the setter, so a request with an empty
// body throws even when its first line and header were fine.
void RestLikeStartTaskRequestCommand::Load(const RestLikeMessageParser& parser) {
    loadFirstLineAndHeader(parser);
    SetXPD2FormatText(parser.GetBody().GetUTF8String());
}

// Empty input and input that conversion would alter are reported with different reasons. Both
// checks run before the assignment, so a refused text leaves the previous one in place.
void RestLikeStartTaskRequestCommand::SetXPD2FormatText(const std::vector<unsigned char>& text) {
    if (text.empty())
        throw IDCP::CorruptedDataException(
            IDCP::CorruptedDataException::CreateReasonStringByInsufficientField(
                XPD2_FORMAT_TEXT_FIELD));
    if (!travelsWhole(text))
        throw IDCP::CorruptedDataException(
            IDCP::CorruptedDataException::CreateReasonStringByNoninterpretableField(
                XPD2_FORMAT_TEXT_FIELD));
    xpd2FormatText_ = text;
}

const std::vector<unsigned char>& RestLikeStartTaskRequestCommand::GetXPD2FormatText() const {
    return xpd2FormatText_;
}

// Names the XPD2 type, since this body is the description itself and not JSON.
const XpStringT<char>& RestLikeStartTaskRequestCommand::contentType() const {
    return XpLastingText<CONTENT_TYPE_XPD2>();
}

const XpStringT<char>& RestLikeStartTaskRequestCommand::commandURI() const {
    return XpLastingText<REQ_URI_STARTTASK>();
}
