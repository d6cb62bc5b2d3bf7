#pragma once

#include "IIdcpCommand.h"
#include "IdcpFamilyFrame.h"
#include "TcptCommandMessageBody.h"
#include "TcptMessageHeader.h"

// A TCPT message: protocol type 1, the header, the body of the concrete command.
class TcptCommand : public IIdcpCommand {
public:
    // Fills the header first unless it was read from the wire, then writes it all.
    void Save(IArchiveSerializer& serializer) override;
    // Reads only the body when the header came from the wire; otherwise the protocol
    // type and the header first, which must name this command.
    void Load(IArchiveDeserializer& deserializer) override;
    ProtocolType GetProtocolType() const override;
    virtual TcptCommandType GetTcptCommandType() const = 0;
    // The header's length field: the message without its protocol type.
    virtual std::uint32_t GetCommandLength() const;

    // Ignored, with a warning, once the header was read from the wire.
    void SetTcptVersion(std::uint16_t version);
    std::uint16_t GetTcptVersion() const;

protected:
    TcptCommand();
    explicit TcptCommand(const TcptMessageHeader& receivedHeader);

    virtual TcptCommandMessageBody& messageBody() = 0;
    virtual const TcptCommandMessageBody& messageBody() const = 0;

private:
    IdcpFamilyFrame<TcptFamily, TcptMessageHeader> frame_;
};

// Holds the concrete command's body.
template <typename Body>
class TcptCommandWithBody : public TcptCommand {
protected:
    using TcptCommand::TcptCommand;

    TcptCommandMessageBody& messageBody() override { return body_; }
    const TcptCommandMessageBody& messageBody() const override { return body_; }

    Body body_;
};
