/*
 * Makes TCPT commands, either new ones to be sent or ones read from a deserializer. Both ways pass
 * through makeCommand, which picks the class from the command type; new commands then get the
 * creator's version, while received ones are built from the header just read. The typed helpers
 * build on Create and fill in the fields.
 */
#include "TcptCommandCreator.h"

#include "IdcpExceptions.h"
#include "IdcpLog.h"
#include "IdcpMadeCommand.h"

#include <utility>

namespace {

// header is null for a command made to be sent.
XpSharedPtr<TcptCommand> makeCommand(TcptCommandType commandType, const TcptMessageHeader* header) {
    // A new command type needs a case here as well as a place in the range that TcptMessageHeader
    // accepts.
    switch (commandType) {
    case TCPT_COMMAND_TYPE_CONNECT:
        return IdcpMadeCommand::New<TcptConnectCommand, TcptCommand>(header);
    case TCPT_COMMAND_TYPE_DISCONNECT:
        return IdcpMadeCommand::New<TcptDisconnectCommand, TcptCommand>(header);
    case TCPT_COMMAND_TYPE_SEND_DATA:
        return IdcpMadeCommand::New<TcptSendDataCommand, TcptCommand>(header);
    case TCPT_COMMAND_TYPE_NOTIFY:
        return IdcpMadeCommand::New<TcptNotifyCommand, TcptCommand>(header);
    // Logs and throws, so an unknown type never yields a null pointer from this branch.
    default:
        IdcpLog::Error("Unknown TCPT Command is detected. command instance create "
                       "failed.(TCPTCommandType=%d)",
                       static_cast<int>(commandType));
        throw IDCP::UnknownCommandException(
            IDCP::UnknownCommandException::CreateReasonStringByUnknownCommandType(
                PROTOCOL_TYPE_TCPT, commandType));
    }
}

} // namespace

TcptCommandCreator::TcptCommandCreator(std::uint16_t tcptVersion) : tcptVersion_(tcptVersion) {}

// The command carries only its type and version at this point; the caller still has to fill in the
// body.
XpSharedPtr<TcptCommand> TcptCommandCreator::Create(TcptCommandType commandType) const {
    XpSharedPtr<TcptCommand> command = makeCommand(commandType, nullptr);
    command->SetTcptVersion(tcptVersion_);
    return command;
}

// The header must be read first because its type decides which class to create. An unsupported
// version or unknown type throws there, before any command exists.
XpSharedPtr<TcptCommand> TcptCommandCreator::Create(IArchiveDeserializer& deserializer) const {
    TcptMessageHeader header;
    header.Load(deserializer);
    // The header is a local variable, so its address is good only during this call.
    XpSharedPtr<TcptCommand> command = makeCommand(header.GetTcptCommandType(), &header);
    // Continues with the same deserializer, which now stands behind the header.
    command->Load(deserializer);
    return command;
}

XpSharedPtr<TcptConnectCommand>
TcptCommandCreator::CreateConnectCommand(std::uint32_t id, std::uint16_t port,
                                         const XpStringT<char>& hostName) const {
    // Create returns the base type; the cast to the concrete class is needed to reach its setters.
    XpSharedPtr<TcptConnectCommand> command = IdcpMadeCommand::As<TcptConnectCommand>(
        Create(TCPT_COMMAND_TYPE_CONNECT), TCPT_COMMAND_TYPE_CONNECT);
    // An id of 0 throws here, and the half-filled command is released with its shared pointer.
    command->SetId(id);
    command->SetPort(port);
    command->SetHostName(hostName);
    return command;
}

XpSharedPtr<TcptSendDataCommand>
TcptCommandCreator::CreateSendDataCommand(std::uint32_t id,
                                          const std::vector<unsigned char>& data) const {
    // The explicit copy leaves the caller's data untouched and, being a temporary, selects the
    // overload that takes an rvalue. Passing data itself would make this function call itself
    // without end.
    return CreateSendDataCommand(id, std::vector<unsigned char>(data));
}

XpSharedPtr<TcptSendDataCommand>
TcptCommandCreator::CreateSendDataCommand(std::uint32_t id,
                                          std::vector<unsigned char>&& data) const {
    XpSharedPtr<TcptSendDataCommand> command = IdcpMadeCommand::As<TcptSendDataCommand>(
        Create(TCPT_COMMAND_TYPE_SEND_DATA), TCPT_COMMAND_TYPE_SEND_DATA);
    command->SetId(id);
    // A named rvalue reference counts as an lvalue, so without std::move the copying SetData would
    // be chosen.
    command->SetData(std::move(data));
    return command;
}

// Sets no data; a caller that has some must add it with SetData on the returned command.
XpSharedPtr<TcptNotifyCommand>
TcptCommandCreator::CreateNotifyCommand(std::uint32_t id, std::uint16_t status,
                                        TcptNotifyReason reason) const {
    XpSharedPtr<TcptNotifyCommand> command = IdcpMadeCommand::As<TcptNotifyCommand>(
        Create(TCPT_COMMAND_TYPE_NOTIFY), TCPT_COMMAND_TYPE_NOTIFY);
    command->SetId(id);
    command->SetStatus(status);
    command->SetReason(reason);
    return command;
}
