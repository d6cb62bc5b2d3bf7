#include "TcptCommand.h"

#include "IdcpExceptions.h"
#include "IdcpLog.h"

namespace {

constexpr std::uint32_t HEADER_LENGTH = 16;

[[noreturn]] void throwNonsuitable(const char* field, long long value, long long suitable) {
    throw IDCP::CorruptedDataException(
        IDCP::CorruptedDataException::CreateReasonStringByNonsuitableFieldValue(field, value,
                                                                                suitable));
}

} // namespace

TcptCommand::TcptCommand() : protocolType(PROTOCOL_TYPE_TCPT), headerLoaded(false) {}

TcptCommand::TcptCommand(const TcptMessageHeader& receivedHeader)
    : protocolType(PROTOCOL_TYPE_TCPT), header(receivedHeader), headerLoaded(true) {}

void TcptCommand::Save(IArchiveSerializer& serializer) {
    if (!headerLoaded) {
        header.SetTcptVersion(TcptMessageHeader::SUPPORTED_TCPT_VERSION);
        header.SetTcptCommandType(GetTcptCommandType());
        header.SetLength(GetCommandLength());
        header.SetReserved(std::vector<unsigned char>(TcptMessageHeader::RESERVED_LENGTH, 0));
    }
    protocolType.Save(serializer);
    header.Save(serializer);
    messageBody().Save(serializer);
}

void TcptCommand::Load(IArchiveDeserializer& deserializer) {
    if (!headerLoaded) {
        IdcpProtocolType receivedType;
        receivedType.Load(deserializer);
        if (receivedType.GetProtocolType() != PROTOCOL_TYPE_TCPT)
            throwNonsuitable("Protocol type", receivedType.GetProtocolType(), PROTOCOL_TYPE_TCPT);
        TcptMessageHeader receivedHeader;
        receivedHeader.Load(deserializer);
        if (receivedHeader.GetTcptCommandType() != GetTcptCommandType())
            throwNonsuitable("TCPT command type", receivedHeader.GetTcptCommandType(),
                             GetTcptCommandType());
        header = receivedHeader;
        headerLoaded = true;
    }
    messageBody().Load(deserializer);
}

ProtocolType TcptCommand::GetProtocolType() const {
    return protocolType.GetProtocolType();
}

std::uint32_t TcptCommand::GetCommandLength() const {
    return HEADER_LENGTH + messageBody().GetMessageBodyLength();
}

void TcptCommand::SetTcptVersion(std::uint16_t version) {
    if (headerLoaded) {
        IdcpLog::Warning("TCPT Already Get Header.");
        return;
    }
    header.SetTcptVersion(version);
}

std::uint16_t TcptCommand::GetTcptVersion() const {
    return header.GetTcptVersion();
}
