/*
 * Implements the ProxyHello and DeviceHello commands, each of which adds its name and command type
 * to a shared base. That base passes protocol additions and queries through to the list inside the
 * hello body, so a query on a received command answers from the entries that Load parsed.
 */
#include "IdbpHelloCommands.h"

#include "XpNeverDestroyed.h"

namespace {

// These need static storage because they serve as template arguments of XpLastingText.
constexpr char PROXY_HELLO_NAME[] = "ProxyHello command";
constexpr char DEVICE_HELLO_NAME[] = "DeviceHello command";

} // namespace

void IdbpHelloCommand::AddSupportedProtocol(ProtocolType protocolType, std::uint16_t version) {
    helloBody().GetSupportedProtocol().AddSupportedProtocol(protocolType, version);
}

bool IdbpHelloCommand::IsSupportedProtocol(ProtocolType protocolType, std::uint16_t version) const {
    return helloBody().GetSupportedProtocol().IsSupportedProtocol(protocolType, version);
}

IdbpHelloMessageBody& IdbpHelloCommand::helloBody() {
    // The cast is unchecked, so a class derived from IdbpHelloCommand must return an
    // IdbpHelloMessageBody from messageBody().
    return static_cast<IdbpHelloMessageBody&>(messageBody());
}

const IdbpHelloMessageBody& IdbpHelloCommand::helloBody() const {
    return static_cast<const IdbpHelloMessageBody&>(messageBody());
}

IdbpProxyHelloCommand::IdbpProxyHelloCommand() = default;

IdbpProxyHelloCommand::IdbpProxyHelloCommand(const IdbpMessageHeader& receivedHeader)
    : IdbpCommandWithBody(receivedHeader) {}

const XpStringT<char>& IdbpProxyHelloCommand::GetCommandName() const {
    return XpLastingText<PROXY_HELLO_NAME>();
}

IdbpCommandType IdbpProxyHelloCommand::GetIdbpCommandType() const {
    return IDBP_COMMAND_TYPE_PROXY_HELLO;
}

IdbpDeviceHelloCommand::IdbpDeviceHelloCommand() = default;

IdbpDeviceHelloCommand::IdbpDeviceHelloCommand(const IdbpMessageHeader& receivedHeader)
    : IdbpCommandWithBody(receivedHeader) {}

const XpStringT<char>& IdbpDeviceHelloCommand::GetCommandName() const {
    return XpLastingText<DEVICE_HELLO_NAME>();
}

IdbpCommandType IdbpDeviceHelloCommand::GetIdbpCommandType() const {
    return IDBP_COMMAND_TYPE_DEVICE_HELLO;
}
