/*
 * Makes IDBP commands in two ways: new ones to be sent, stamped with the configured version, and
 * received ones filled from an archive. Both go through one switch that maps the command type to a
 * class. For a received message the header is read first, since its type decides which class to
 * build, and the command then reads its body. The archive must stand just past the protocol type,
 * which the caller has to consume beforehand.
 */
#include "IdbpCommandCreator.h"

#include "IdcpExceptions.h"
#include "IdcpLog.h"
#include "IdcpMadeCommand.h"

namespace {

// header is null for a command made to be sent.
XpSharedPtr<IdbpCommand> makeCommand(IdbpCommandType commandType, const IdbpMessageHeader* header) {
    switch (commandType) {
    case IDBP_COMMAND_TYPE_PROXY_HELLO:
        return IdcpMadeCommand::New<IdbpProxyHelloCommand, IdbpCommand>(header);
    case IDBP_COMMAND_TYPE_DEVICE_HELLO:
        return IdcpMadeCommand::New<IdbpDeviceHelloCommand, IdbpCommand>(header);
    case IDBP_COMMAND_TYPE_BYE:
        return IdcpMadeCommand::New<IdbpByeCommand, IdbpCommand>(header);
    default:
        // A received type outside the known range does not get this far, because loading the
        // header already throws for it.
        IdcpLog::Error("IDBP Command is detected. command instance create "
                       "failed(IDBPCommandType=%d)",
                       static_cast<int>(commandType));
        throw IDCP::UnknownCommandException(
            IDCP::UnknownCommandException::CreateReasonStringByUnknownCommandType(
                PROTOCOL_TYPE_IDBP, commandType));
    }
}

} // namespace

IdbpCommandCreator::IdbpCommandCreator(std::uint16_t idbpVersion, std::uint16_t restLikeVersion,
                                       std::uint16_t tcptVersion)
    : idbpVersion_(idbpVersion), restLikeVersion_(restLikeVersion), tcptVersion_(tcptVersion) {}

XpSharedPtr<IdbpCommand> IdbpCommandCreator::Create(IdbpCommandType commandType) const {
    XpSharedPtr<IdbpCommand> command = makeCommand(commandType, nullptr);
    command->SetIdbpVersion(idbpVersion_);
    return command;
}

XpSharedPtr<IdbpProxyHelloCommand> IdbpCommandCreator::CreateProxyHelloCommand() const {
    XpSharedPtr<IdbpProxyHelloCommand> command = IdcpMadeCommand::As<IdbpProxyHelloCommand>(
        Create(IDBP_COMMAND_TYPE_PROXY_HELLO), IDBP_COMMAND_TYPE_PROXY_HELLO);
    // Each call adds one entry to the hello body, whose Save throws if the list is below the
    // minimum size.
    command->AddSupportedProtocol(PROTOCOL_TYPE_REST_LIKE, restLikeVersion_);
    command->AddSupportedProtocol(PROTOCOL_TYPE_TCPT, tcptVersion_);
    return command;
}

XpSharedPtr<IdbpByeCommand> IdbpCommandCreator::CreateByeCommand(ByeReason reason) const {
    XpSharedPtr<IdbpByeCommand> command =
        IdcpMadeCommand::As<IdbpByeCommand>(Create(IDBP_COMMAND_TYPE_BYE), IDBP_COMMAND_TYPE_BYE);
    command->SetByeReason(reason);
    return command;
}

XpSharedPtr<IdbpCommand> IdbpCommandCreator::Create(IArchiveDeserializer& deserializer) const {
    IdbpMessageHeader header;
    header.Load(deserializer);
    // Passing the header marks it as already read in the frame, so the Load below takes only the
    // body and does not look for a second header.
    XpSharedPtr<IdbpCommand> command = makeCommand(header.GetIdbpCommandType(), &header);
    command->Load(deserializer);
    return command;
}
