/*
 * Represents the IDBP Bye message by forwarding to the body held in the base template. The setters
 * also fill the dependent fields, code and data length, so callers do not set these themselves.
 */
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
    return body_.GetCode();
}

ByeReason IdbpByeCommand::GetByeReason() const {
    return body_.GetByeReason();
}

const std::vector<unsigned char>& IdbpByeCommand::GetData() const {
    return body_.GetData();
}

void IdbpByeCommand::SetByeReason(ByeReason reason) {
    body_.SetByeReason(reason);
    // The code follows the argument, not the reason the body stored: any value but
    // BYE_REASON_NORMAL_TERMINATION gives CODE_ABNORMAL.
    body_.SetCode(reason != BYE_REASON_NORMAL_TERMINATION
                      ? IdbpCommandMessageBody_Bye::CODE_ABNORMAL
                      : IdbpCommandMessageBody_Bye::CODE_NORMAL);
}

void IdbpByeCommand::SetData(const std::vector<unsigned char>& data) {
    // Length and data come from the same vector, length first.
    body_.SetDataLength(static_cast<std::uint32_t>(data.size()));
    body_.SetData(data);
}
