#include "IdbpCommand.h"

#include "IdcpExceptions.h"
#include "IdcpLog.h"

namespace {

constexpr std::uint32_t HEADER_LENGTH = 16;
constexpr std::uint16_t IDBP_VERSION = 1;

[[noreturn]] void throwNonsuitable(const char* field, long long value, long long suitable) {
    throw IDCP::CorruptedDataException(
        IDCP::CorruptedDataException::CreateReasonStringByNonsuitableFieldValue(field, value,
                                                                                suitable));
}

} // namespace

IdbpCommand::IdbpCommand() : protocolType(PROTOCOL_TYPE_IDBP), headerLoaded(false) {}

IdbpCommand::IdbpCommand(const IdbpMessageHeader& receivedHeader)
    : protocolType(PROTOCOL_TYPE_IDBP), header(receivedHeader), headerLoaded(true) {}

void IdbpCommand::Save(IArchiveSerializer& serializer) {
    if (!headerLoaded) {
        header.SetIdbpVersion(IDBP_VERSION);
        header.SetIdbpCommandType(GetIdbpCommandType());
        header.SetLength(GetCommandLength());
        header.SetReserved(std::vector<unsigned char>(IdbpMessageHeader::RESERVED_LENGTH, 0));
    }
    protocolType.Save(serializer);
    header.Save(serializer);
    messageBody().Save(serializer);
}

void IdbpCommand::Load(IArchiveDeserializer& deserializer) {
    if (!headerLoaded) {
        IdcpProtocolType receivedType;
        receivedType.Load(deserializer);
        if (receivedType.GetProtocolType() != PROTOCOL_TYPE_IDBP)
            throwNonsuitable("Protocol type", receivedType.GetProtocolType(), PROTOCOL_TYPE_IDBP);
        IdbpMessageHeader receivedHeader;
        receivedHeader.Load(deserializer);
        if (receivedHeader.GetIdbpCommandType() != GetIdbpCommandType())
            throwNonsuitable("IDBP command type", receivedHeader.GetIdbpCommandType(),
                             GetIdbpCommandType());
        header = receivedHeader;
        headerLoaded = true;
    }
    messageBody().Load(deserializer);
}

ProtocolType IdbpCommand::GetProtocolType() const {
    return protocolType.GetProtocolType();
}

std::uint32_t IdbpCommand::GetCommandLength() const {
    return HEADER_LENGTH + messageBody().GetMessageBodyLength();
}

void IdbpCommand::SetIdbpVersion(std::uint16_t version) {
    if (headerLoaded) {
        IdcpLog::Warning("IDBP already get header.");
        return;
    }
    header.SetIdbpVersion(version);
}

std::uint16_t IdbpCommand::GetIdbpVersion() const {
    return header.GetIdbpVersion();
}
