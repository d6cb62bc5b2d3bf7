#pragma once

#include "RestLikeCommand.h"
#include "RestLikeVocabulary.h"

// What requests and notifications share: the first line names the method, the URI and
// the version, and only POST with the command's own URI is accepted.
class RestLikeRequestOrNotificationCommand : public RestLikeCommand {
public:
    using RestLikeCommand::Load;

    // POST is stored; anything else is kept as the invalid method and refused with
    // IDCP::CorruptedDataException.
    void setMethod(int method);
    // Must be the command's own URI, letter case ignored; otherwise
    // IDCP::UnknownUriException.
    void setURI(const XpStringT<char>& uri);
    RestLikeMethod getMethod() const;
    const XpStringT<char>& getURI() const;

protected:
    RestLikeRequestOrNotificationCommand();
    explicit RestLikeRequestOrNotificationCommand(const RestLikeCommonMessage& receivedPrefix);

    virtual const XpStringT<char>& commandURI() const = 0;
    // Method, URI, version and header line; the caller reads the body.
    void loadFirstLineAndHeader(const RestLikeMessageParser& parser);
    void saveWithBody(IArchiveSerializer& serializer, const XpStringT<char>& body);

private:
    RestLikeMethod method_;
    XpStringT<char> uri_;
};
