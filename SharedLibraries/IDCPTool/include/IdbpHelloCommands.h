#pragma once

#include "IdbpCommand.h"

// What the two Hello commands share: the list of supported protocols.
class IdbpHelloCommand : public IdbpCommand {
public:
    void AddSupportedProtocol(ProtocolType protocolType, std::uint16_t version);
    // The REST-like protocol matches on its major version alone.
    bool IsSupportedProtocol(ProtocolType protocolType, std::uint16_t version) const;

protected:
    using IdbpCommand::IdbpCommand;

private:
    IdbpHelloMessageBody& helloBody();
    const IdbpHelloMessageBody& helloBody() const;
};

// The host's list of protocols, sent to open the exchange.
class IdbpProxyHelloCommand
    : public IdbpCommandWithBody<IdbpHelloCommand, IdbpCommandMessageBody_ProxyHello> {
public:
    IdbpProxyHelloCommand();
    explicit IdbpProxyHelloCommand(const IdbpMessageHeader& receivedHeader);

    const XpStringT<char>& GetCommandName() const override;
    IdbpCommandType GetIdbpCommandType() const override;
};

// The camera's answer to the ProxyHello, with its own list.
class IdbpDeviceHelloCommand
    : public IdbpCommandWithBody<IdbpHelloCommand, IdbpCommandMessageBody_DeviceHello> {
public:
    IdbpDeviceHelloCommand();
    explicit IdbpDeviceHelloCommand(const IdbpMessageHeader& receivedHeader);

    const XpStringT<char>& GetCommandName() const override;
    IdbpCommandType GetIdbpCommandType() const override;
};
