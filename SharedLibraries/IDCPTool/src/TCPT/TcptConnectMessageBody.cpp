/*
 * Holds the body of a Connect command and defines its byte layout: id, port, host name length,
 * host name. Save and Load must keep the same field order. Load goes through the setters, so a
 * received body meets the same checks as one filled in locally.
 */
#include "TcptCommandMessageBody.h"

#include "IdcpLog.h"
#include "TcptBodyRules.h"

TcptCommandMessageBody_Connect::TcptCommandMessageBody_Connect() : id_(0), port_(0), length_(0) {}

void TcptCommandMessageBody_Connect::Save(IArchiveSerializer& serializer) {
    serializer.SetUint32(id_);
    serializer.SetUint16(port_);
    serializer.SetUint32(length_);
    serializer.SetBytes(hostName_);
}

// The length has to be stored before the name is read, because it tells GetBytes how much to fetch
// and SetHostName what size to expect.
void TcptCommandMessageBody_Connect::Load(IArchiveDeserializer& deserializer) {
    SetId(deserializer.GetUint32());
    SetPort(deserializer.GetUint16());
    SetLength(deserializer.GetUint32());
    std::vector<unsigned char> bytes;
    deserializer.GetBytes(bytes, length_);
    SetHostName(bytes);
}

std::uint32_t TcptCommandMessageBody_Connect::GetMessageBodyLength() const {
    // The fixed part is 4 bytes of id, 2 of port and 4 of length; a 9-byte host name gives 19.
    return 10 + length_;
}

void TcptCommandMessageBody_Connect::SetId(std::uint32_t value) {
    if (value == 0) {
        IdcpLog::Error("TCPT Connect SetID is 0");
        TcptBodyRules::ThrowIdIsZero(TCPT_COMMAND_TYPE_CONNECT);
    }
    id_ = value;
}

void TcptCommandMessageBody_Connect::SetPort(std::uint16_t value) {
    port_ = value;
}

// Has to be followed by SetHostName with that many bytes, as Save writes both fields without
// comparing them.
void TcptCommandMessageBody_Connect::SetLength(std::uint32_t value) {
    length_ = value;
}

// Refuses a name that is shorter or longer than length_. The old name then stays, although the
// length may already be the new one.
void TcptCommandMessageBody_Connect::SetHostName(const std::vector<unsigned char>& value) {
    if (value.size() != length_) {
        IdcpLog::Error("TCPT Connect, Length field and HostName length are "
                       "different(ExpectedLength=%d,  ActualLength=%d)",
                       static_cast<int>(length_), static_cast<int>(value.size()));
        TcptBodyRules::ThrowLengthMismatch("Connect", value.size(), length_);
    }
    hostName_ = value;
}

std::uint32_t TcptCommandMessageBody_Connect::GetId() const {
    return id_;
}

std::uint16_t TcptCommandMessageBody_Connect::GetPort() const {
    return port_;
}

std::uint32_t TcptCommandMessageBody_Connect::GetLength() const {
    return length_;
}

const std::vector<unsigned char>& TcptCommandMessageBody_Connect::GetHostName() const {
    return hostName_;
}
