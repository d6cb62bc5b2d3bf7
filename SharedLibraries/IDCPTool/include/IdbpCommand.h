#pragma once

#include "IIdcpCommand.h"
#include "IdbpCommandMessageBody.h"
#include "IdbpMessageHeader.h"
#include "IdcpFamilyFrame.h"

// An IDBP message: protocol type 0, the header, the body of the concrete command.
class IdbpCommand : public IIdcpCommand {
public:
    // Fills the header first unless it was read from the wire, then writes it all.
    void Save(IArchiveSerializer& serializer) override;
    // Reads only the body when the header came from the wire; otherwise the protocol
    // type and the header first, which must name this command.
    void Load(IArchiveDeserializer& deserializer) override;
    ProtocolType GetProtocolType() const override;
    virtual IdbpCommandType GetIdbpCommandType() const = 0;
    // The header's length field: the message without its protocol type.
    virtual std::uint32_t GetCommandLength() const;

    // Ignored, with a warning, once the header was read from the wire.
    void SetIdbpVersion(std::uint16_t version);
    std::uint16_t GetIdbpVersion() const;

protected:
    IdbpCommand();
    explicit IdbpCommand(const IdbpMessageHeader& receivedHeader);

    virtual IdbpCommandMessageBody& messageBody() = 0;
    virtual const IdbpCommandMessageBody& messageBody() const = 0;

private:
    IdcpFamilyFrame<IdbpFamily, IdbpMessageHeader> frame_;
};

// Keeps the concrete command's body and hands it to IdbpCommand; Base is IdbpCommand or
// one of its abstract families.
template <typename Base, typename Body>
class IdbpCommandWithBody : public Base {
protected:
    using Base::Base;

    IdbpCommandMessageBody& messageBody() override { return body_; }
    const IdbpCommandMessageBody& messageBody() const override { return body_; }

    Body body_;
};
