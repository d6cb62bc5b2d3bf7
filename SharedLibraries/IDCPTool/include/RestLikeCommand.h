#pragma once

#include "IIdcpCommand.h"
#include "IdcpCommandTypes.h"
#include "IdcpProtocolType.h"
#include "RestLikeCommonMessage.h"
#include "RestLikeMessageParser.h"
#include "XpString.h"

#include <cstdint>
#include <vector>

// A REST-like message: protocol type 2, the prefix (request identifier, text length) and
// a text in the manner of HTTP. Received messages are read only through the factory,
// which parses the text first and hands the parser to Load.
class RestLikeCommand : public IIdcpCommand {
public:
    // Writes the protocol type, the prefix with the text's length, and the text.
    void Save(IArchiveSerializer& serializer) override = 0;
    // Does nothing: the factory reads the prefix and the text.
    void Load(IArchiveDeserializer& deserializer) override;
    ProtocolType GetProtocolType() const override;
    virtual RestLikeCommandType GetRestLikeCommandType() const = 0;
    // The prefix without the protocol type, plus the text: right once the command was
    // written or read.
    virtual std::uint32_t GetCommandLength() const;
    virtual void Load(const RestLikeMessageParser& parser) = 0;

    std::uint16_t GetRequestID() const;
    std::uint16_t GetVersion() const;
    // Only major version 1 is spoken; any other is refused with
    // IDCP::NonSupportedProtocolException and not stored.
    void SetVersion(std::uint16_t version);

    void setRequestID(std::uint16_t requestID);
    // Kept only when they are exactly the one line expected for this command.
    void setHeader(const std::vector<XpStringT<char>>& lines);
    const std::vector<XpStringT<char>>& getHeader() const;
    // True for exactly one line equal to expected, letter case ignored.
    static bool isEnabledHeader(const std::vector<XpStringT<char>>& lines,
                                const XpStringT<char>& expected);

protected:
    RestLikeCommand();
    explicit RestLikeCommand(const RestLikeCommonMessage& receivedPrefix);

    // The one header line this command is written with and accepts.
    virtual const XpStringT<char>& contentType() const = 0;
    void saveText(IArchiveSerializer& serializer, const std::vector<unsigned char>& text);
    void loadVersion(const XpStringT<char>& versionText);

private:
    IdcpProtocolType protocolType_;
    RestLikeCommonMessage commonMessage_;
    std::uint16_t version_;
    std::vector<XpStringT<char>> header_;
};
