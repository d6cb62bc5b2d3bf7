#include "IdbpHelloCommands.h"

namespace {

// Never destroyed: library threads may still use these names while the process exits.
const XpStringT<char>& PROXY_HELLO_NAME = *new XpStringT<char>("ProxyHello command");
const XpStringT<char>& DEVICE_HELLO_NAME = *new XpStringT<char>("DeviceHello command");

} // namespace

void IdbpHelloCommand::AddSupportedProtocol(ProtocolType protocolType, std::uint16_t version) {
    helloBody().GetSupportedProtocol().AddSupportedProtocol(protocolType, version);
}

bool IdbpHelloCommand::IsSupportedProtocol(ProtocolType protocolType, std::uint16_t version) const {
    return helloBody().GetSupportedProtocol().IsSupportedProtocol(protocolType, version);
}

IdbpHelloMessageBody& IdbpHelloCommand::helloBody() {
    return static_cast<IdbpHelloMessageBody&>(messageBody());
}

const IdbpHelloMessageBody& IdbpHelloCommand::helloBody() const {
    return static_cast<const IdbpHelloMessageBody&>(messageBody());
}

IdbpProxyHelloCommand::IdbpProxyHelloCommand() = default;

IdbpProxyHelloCommand::IdbpProxyHelloCommand(const IdbpMessageHeader& receivedHeader)
    : IdbpCommandWithBody(receivedHeader) {}

const XpStringT<char>& IdbpProxyHelloCommand::GetCommandName() const {
    return PROXY_HELLO_NAME;
}

IdbpCommandType IdbpProxyHelloCommand::GetIdbpCommandType() const {
    return IDBP_COMMAND_TYPE_PROXY_HELLO;
}

IdbpDeviceHelloCommand::IdbpDeviceHelloCommand() = default;

IdbpDeviceHelloCommand::IdbpDeviceHelloCommand(const IdbpMessageHeader& receivedHeader)
    : IdbpCommandWithBody(receivedHeader) {}

const XpStringT<char>& IdbpDeviceHelloCommand::GetCommandName() const {
    return DEVICE_HELLO_NAME;
}

IdbpCommandType IdbpDeviceHelloCommand::GetIdbpCommandType() const {
    return IDBP_COMMAND_TYPE_DEVICE_HELLO;
}
