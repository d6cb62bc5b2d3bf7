/*
 * Gives IDBP commands a common way to be saved and loaded: the frame handles the protocol type and
 * header, and the derived class supplies the command type and the body.
 */
#include "IdbpCommand.h"

IdbpCommand::IdbpCommand() = default;

IdbpCommand::IdbpCommand(const IdbpMessageHeader& receivedHeader) : frame_(receivedHeader) {}

void IdbpCommand::Save(IArchiveSerializer& serializer) {
    frame_.Save(serializer, GetIdbpCommandType(), GetCommandLength(), messageBody());
}

void IdbpCommand::Load(IArchiveDeserializer& deserializer) {
    frame_.Load(deserializer, GetIdbpCommandType(), messageBody());
}

ProtocolType IdbpCommand::GetProtocolType() const {
    return frame_.GetProtocolType();
}

std::uint32_t IdbpCommand::GetCommandLength() const {
    // The protocol type ahead of the header is not counted; the frame adds it when reserving
    // space.
    return IdbpMessageHeader::LENGTH + messageBody().GetMessageBodyLength();
}

void IdbpCommand::SetIdbpVersion(std::uint16_t version) {
    frame_.SetVersion(version);
}

std::uint16_t IdbpCommand::GetIdbpVersion() const {
    return frame_.GetVersion();
}
