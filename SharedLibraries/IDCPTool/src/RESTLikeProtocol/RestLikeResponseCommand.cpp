/*
 * Reads and writes the part common to REST-like responses: a status line, a header and a JSON body
 * with a result code and a message. Load stores the status line first, then the header, then the
 * body, and passes the result code to the derived class's SetResultCode, which decides through
 * storeResultCode whether it is known. Unknown status and result codes are stored as "invalid"
 * values rather than refused, while a status that is not a number throws.
 */
#include "RestLikeResponseCommands.h"

#include "XpNeverDestroyed.h"

#include "IdcpExceptions.h"
#include "RestLikeJsonBody.h"
#include "RestLikeMessageText.h"
#include "RestLikeVersion.h"
#include "RestLikeVocabulary.h"

#include <boost/lexical_cast.hpp>

#include <string>

namespace {

const char RESPONSE_BODY_FIELD[] = "response-body in Response Command.";

// An empty token yields 0, the same value that stands for an unusable status. Otherwise the whole
// token must be an integer: "200" gives 200, but "20x" throws because lexical_cast accepts no
// leftover characters.
int parseStatusCode(const XpStringT<char>& token) {
    if (token.IsEmpty())
        return 0;
    try {
        return boost::lexical_cast<int>(
            std::string(token.GetBuffer(), static_cast<std::size_t>(token.Length())));
    } catch (const boost::bad_lexical_cast&) {
        throw IDCP::CorruptedDataException(
            IDCP::CorruptedDataException::CreateReasonStringByNoninterpretableField(
                "StatusCode in Response Command."));
    }
}

bool inRange(int value, int low, int high) {
    return value >= low && value <= high;
}

} // namespace

RestLikeResponseCommand::RestLikeResponseCommand()
    : statusCode_(0), resultCode_(REST_LIKE_VALUE_INVALID) {}

RestLikeResponseCommand::RestLikeResponseCommand(const RestLikeCommonMessage& receivedPrefix)
    : RestLikeCommand(receivedPrefix), statusCode_(0), resultCode_(REST_LIKE_VALUE_INVALID) {}

int RestLikeResponseCommand::GetResultCodeRaw() const {
    return resultCode_;
}

int RestLikeResponseCommand::GetResultCode() const {
    return resultCode_;
}

// The derived class tests the code and passes the outcome as inSet. A code outside its set
// overwrites any earlier result with the invalid value, so a stale success cannot remain.
void RestLikeResponseCommand::storeResultCode(int value, bool inSet) {
    resultCode_ = inSet ? value : REST_LIKE_VALUE_INVALID;
}

// Builds the body first, then the status line in the order version, status, reason phrase, which
// is the order Load expects.
void RestLikeResponseCommand::Save(IArchiveSerializer& serializer) {
    KoJsonParser json;
    json.SetObject<int>(JSON_KEY_RESULTCODE, GetResultCodeRaw());
    json.SetString(JSON_KEY_MESSAGE, message_);
    const XpStringT<char> body = RestLikeJsonBody::Write(json, RESPONSE_BODY_FIELD);

    XpStringT<char> statusLine;
    // The version string is a temporary that lives until the end of this statement, so its buffer
    // may be used inside the call but must not be kept in a pointer beyond it.
    statusLine.Format("%s %u %s", RestLikeVersion::GetStringForNumber(GetVersion()).GetBuffer(),
                      static_cast<unsigned>(statusCode_), reasonPhrase_.GetBuffer());
    statusLine += CRLF;
    std::vector<unsigned char> text;
    RestLikeMessageText::generateMessageCommon(text, statusLine, {contentType()}, body);
    saveText(serializer, text);
}

void RestLikeResponseCommand::Load(const RestLikeMessageParser& parser) {
    // Version comes first here, whereas requests carry it last. Three tokens are needed, or at()
    // throws std::out_of_range.
    const std::vector<XpStringT<char>>& tokens = parser.GetFirstLineTokens();
    loadVersion(tokens.at(0));
    SetStatusCodeRaw(parseStatusCode(tokens.at(1)));
    SetReasonPhrase(tokens.at(2));
    setHeader(parser.GetHeader());

    KoJsonParser json;
    RestLikeJsonBody::Parse(json, parser.GetBody(), RESPONSE_BODY_FIELD);
    // Without a result code in the body, the previous one stays, which is the invalid value on a
    // new command.
    if (const boost::optional<int> value = json.GetObject<int>(JSON_KEY_RESULTCODE))
        SetResultCode(*value);
    RestLikeJsonBody::ReadText(json, JSON_KEY_MESSAGE, message_);
}

void RestLikeResponseCommand::SetReasonPhrase(const XpStringT<char>& value) {
    reasonPhrase_ = value;
}

// Keeps only the 2xx, 4xx and 5xx ranges: 204 and 404 are stored as they are, while 302 or 100
// becomes 0.
void RestLikeResponseCommand::SetStatusCodeRaw(int value) {
    statusCode_ = inRange(value, 200, 299) || inRange(value, 400, 499) || inRange(value, 500, 599)
                      ? value
                      : 0;
}

void RestLikeResponseCommand::SetMessage(const XpStringT<char>& value) {
    message_ = value;
}

const XpStringT<char>& RestLikeResponseCommand::GetReasonPhrase() const {
    return reasonPhrase_;
}

int RestLikeResponseCommand::GetStatusCodeRaw() const {
    return statusCode_;
}

const XpStringT<char>& RestLikeResponseCommand::GetMessage() const {
    return message_;
}

// Uses the same ranges as SetStatusCodeRaw, so 0 is what reaches the final return. A range added
// in one place must be added in the other: 404 gives the client error type, a stored 0 the invalid
// type.
RestLikeStatusCodeType RestLikeResponseCommand::GetStatusCodeType() const {
    if (inRange(statusCode_, 200, 299))
        return REST_LIKE_STATUS_CODE_TYPE_SUCCESS;
    if (inRange(statusCode_, 400, 499))
        return REST_LIKE_STATUS_CODE_TYPE_CLIENT_ERROR;
    if (inRange(statusCode_, 500, 599))
        return REST_LIKE_STATUS_CODE_TYPE_SERVER_ERROR;
    return REST_LIKE_STATUS_CODE_TYPE_INVALID;
}

const XpStringT<char>& RestLikeResponseCommand::contentType() const {
    return XpLastingText<CONTENT_TYPE_JSON>();
}
