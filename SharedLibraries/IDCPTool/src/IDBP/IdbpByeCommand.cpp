#include "IdbpByeCommand.h"

#include "XpNeverDestroyed.h"

namespace {

constexpr char BYE_NAME[] = "Bye command";

} // namespace

IdbpByeCommand::IdbpByeCommand() = default;

IdbpByeCommand::IdbpByeCommand(const IdbpMessageHeader& receivedHeader)
    : IdbpCommandWithBody(receivedHeader) {}

const XpStringT<char>& IdbpByeCommand::GetCommandName() const {
    return XpLastingText<BYE_NAME>();
}

IdbpCommandType IdbpByeCommand::GetIdbpCommandType() const {
    return IDBP_COMMAND_TYPE_BYE;
}

std::uint32_t IdbpByeCommand::GetCode() const {
    return body.GetCode();
}

ByeReason IdbpByeCommand::GetByeReason() const {
    return body.GetByeReason();
}

const std::vector<unsigned char>& IdbpByeCommand::GetData() const {
    return body.GetData();
}

void IdbpByeCommand::SetByeReason(ByeReason reason) {
    body.SetByeReason(reason);
    body.SetCode(reason != BYE_REASON_NORMAL_TERMINATION ? IdbpCommandMessageBody_Bye::CODE_ABNORMAL
                                                         : IdbpCommandMessageBody_Bye::CODE_NORMAL);
}

void IdbpByeCommand::SetData(const std::vector<unsigned char>& data) {
    body.SetDataLength(static_cast<std::uint32_t>(data.size()));
    body.SetData(data);
}
