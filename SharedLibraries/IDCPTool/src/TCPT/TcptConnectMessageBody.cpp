#include "TcptCommandMessageBody.h"

#include "IdcpLog.h"
#include "TcptBodyRules.h"

TcptCommandMessageBody_Connect::TcptCommandMessageBody_Connect() : id(0), port(0), length(0) {}

void TcptCommandMessageBody_Connect::Save(IArchiveSerializer& serializer) {
    serializer.SetUint32(id);
    serializer.SetUint16(port);
    serializer.SetUint32(length);
    serializer.SetBytes(hostName);
}

void TcptCommandMessageBody_Connect::Load(IArchiveDeserializer& deserializer) {
    SetId(deserializer.GetUint32());
    SetPort(deserializer.GetUint16());
    SetLength(deserializer.GetUint32());
    std::vector<unsigned char> bytes;
    deserializer.GetBytes(bytes, length);
    SetHostName(bytes);
}

std::uint32_t TcptCommandMessageBody_Connect::GetMessageBodyLength() const {
    return 10 + length;
}

void TcptCommandMessageBody_Connect::SetId(std::uint32_t value) {
    if (value == 0) {
        IdcpLog::Error("TCPT Connect SetID is 0");
        TcptBodyRules::ThrowIdIsZero(TCPT_COMMAND_TYPE_CONNECT);
    }
    id = value;
}

void TcptCommandMessageBody_Connect::SetPort(std::uint16_t value) {
    port = value;
}

void TcptCommandMessageBody_Connect::SetLength(std::uint32_t value) {
    length = value;
}

void TcptCommandMessageBody_Connect::SetHostName(const std::vector<unsigned char>& value) {
    if (value.size() != length) {
        IdcpLog::Error("TCPT Connect, Length field and HostName length are "
                       "different(ExpectedLength=%d,  ActualLength=%d)",
                       static_cast<int>(length), static_cast<int>(value.size()));
        TcptBodyRules::ThrowLengthMismatch("Connect", value.size(), length);
    }
    hostName = value;
}

std::uint32_t TcptCommandMessageBody_Connect::GetId() const {
    return id;
}

std::uint16_t TcptCommandMessageBody_Connect::GetPort() const {
    return port;
}

std::uint32_t TcptCommandMessageBody_Connect::GetLength() const {
    return length;
}

const std::vector<unsigned char>& TcptCommandMessageBody_Connect::GetHostName() const {
    return hostName;
}
