/*
 * Handles the first line and header that requests and notifications share. A derived Load calls
 * loadFirstLineAndHeader before reading its body, and a derived Save passes its finished body to
 * saveWithBody. The virtual commandURI, contentType and GetRestLikeCommandType supply what differs
 * between commands.
 */
#include "RestLikeRequestOrNotificationCommand.h"

#include "IdcpExceptions.h"
#include "RestLikeMessageText.h"

RestLikeRequestOrNotificationCommand::RestLikeRequestOrNotificationCommand()
    : method_(REST_LIKE_METHOD_INVALID) {}

RestLikeRequestOrNotificationCommand::RestLikeRequestOrNotificationCommand(
    const RestLikeCommonMessage& receivedPrefix)
    : RestLikeCommand(receivedPrefix), method_(REST_LIKE_METHOD_INVALID) {}

// Only POST is accepted, so even a recognised GET throws. The field is reset first, so a refused
// value does not leave an earlier POST behind.
void RestLikeRequestOrNotificationCommand::setMethod(int value) {
    if (value != REST_LIKE_METHOD_POST) {
        method_ = REST_LIKE_METHOD_INVALID;
        throw IDCP::CorruptedDataException(
            IDCP::CorruptedDataException::CreateReasonStringByNonsuitableFieldValue(
                "Method", value, static_cast<int>(REST_LIKE_METHOD_POST)));
    }
    method_ = REST_LIKE_METHOD_POST;
}

// Compares without regard to case but stores the spelling received. On a mismatch it throws and
// uri_ keeps its old value.
void RestLikeRequestOrNotificationCommand::setURI(const XpStringT<char>& value) {
    if (value.CompareNoCase(commandURI()) != 0)
        throw IDCP::UnknownUriException(
            IDCP::UnknownUriException::CreateReasonStringByNonsuitableUriInRestLikeCommand(
                GetRestLikeCommandType(), value));
    uri_ = value;
}

RestLikeMethod RestLikeRequestOrNotificationCommand::getMethod() const {
    return method_;
}

const XpStringT<char>& RestLikeRequestOrNotificationCommand::getURI() const {
    return uri_;
}

void RestLikeRequestOrNotificationCommand::loadFirstLineAndHeader(
    const RestLikeMessageParser& parser) {
    // The order is method, URI, version; with fewer than three tokens, at() throws
    // std::out_of_range.
    const std::vector<XpStringT<char>>& tokens = parser.GetFirstLineTokens();
    setMethod(getMethodTypeForName(tokens.at(0)));
    setURI(tokens.at(1));
    loadVersion(tokens.at(2));
    setHeader(parser.GetHeader());
}

// Takes the URI from commandURI(), not uri_, so a command can be saved without ever having been
// loaded.
void RestLikeRequestOrNotificationCommand::saveWithBody(IArchiveSerializer& serializer,
                                                        const XpStringT<char>& body) {
    std::vector<unsigned char> text;
    RestLikeMessageText::generateMessageRequestOrNotify(text, commandURI(), GetVersion(),
                                                        {contentType()}, body);
    saveText(serializer, text);
}
