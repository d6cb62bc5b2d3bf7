/*
 * Joins the header held in frame_ with the body that the derived class supplies through
 * messageBody(). Saving and loading pass the command's own type to the frame along with that body.
 */
#include "TcptCommand.h"

TcptCommand::TcptCommand() = default;

TcptCommand::TcptCommand(const TcptMessageHeader& receivedHeader) : frame_(receivedHeader) {}

void TcptCommand::Save(IArchiveSerializer& serializer) {
    frame_.Save(serializer, GetTcptCommandType(), GetCommandLength(), messageBody());
}

void TcptCommand::Load(IArchiveDeserializer& deserializer) {
    frame_.Load(deserializer, GetTcptCommandType(), messageBody());
}

ProtocolType TcptCommand::GetProtocolType() const {
    return frame_.GetProtocolType();
}

// Computed from the body on each call, so a changed payload is reflected in the next Save.
std::uint32_t TcptCommand::GetCommandLength() const {
    return TcptMessageHeader::LENGTH + messageBody().GetMessageBodyLength();
}

void TcptCommand::SetTcptVersion(std::uint16_t version) {
    frame_.SetVersion(version);
}

std::uint16_t TcptCommand::GetTcptVersion() const {
    return frame_.GetVersion();
}
