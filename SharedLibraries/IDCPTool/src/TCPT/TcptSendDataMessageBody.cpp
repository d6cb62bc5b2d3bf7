#include "TcptCommandMessageBody.h"

#include "IdcpLog.h"
#include "TcptBodyRules.h"

TcptCommandMessageBody_SendData::TcptCommandMessageBody_SendData() : id(0), length(0) {}

void TcptCommandMessageBody_SendData::Save(IArchiveSerializer& serializer) {
    serializer.SetUint32(id);
    serializer.SetUint32(length);
    if (data.size() != length) {
        IdcpLog::Error("TCPT SendData, Length field and Data size are different(Length=%d, "
                       "Data size=%d)",
                       static_cast<int>(length), static_cast<int>(data.size()));
        TcptBodyRules::ThrowLengthMismatch("SendData", data.size(), length);
    }
    serializer.SetBytes(data);
}

void TcptCommandMessageBody_SendData::Load(IArchiveDeserializer& deserializer) {
    SetId(deserializer.GetUint32());
    SetLength(deserializer.GetUint32());
    // A short message is accepted: the data hold what arrived, the length field keeps
    // what was announced.
    deserializer.GetBytes(data, length);
}

std::uint32_t TcptCommandMessageBody_SendData::GetMessageBodyLength() const {
    return 8 + length;
}

void TcptCommandMessageBody_SendData::SetId(std::uint32_t value) {
    if (value == 0) {
        IdcpLog::Error("TCPT SendData SetID is 0");
        TcptBodyRules::ThrowIdIsZero(TCPT_COMMAND_TYPE_SEND_DATA);
    }
    id = value;
}

void TcptCommandMessageBody_SendData::SetLength(std::uint32_t value) {
    length = value;
}

void TcptCommandMessageBody_SendData::SetData(const std::vector<unsigned char>& value) {
    if (value.size() != length) {
        IdcpLog::Error("TCPT SendData, Length field and Data Size are "
                       "different(ExpectedLength=%d, ActualLength=%d)",
                       static_cast<int>(length), static_cast<int>(value.size()));
        TcptBodyRules::ThrowLengthMismatch("SendData", value.size(), length);
    }
    data = value;
}

std::uint32_t TcptCommandMessageBody_SendData::GetId() const {
    return id;
}

std::uint32_t TcptCommandMessageBody_SendData::GetLength() const {
    return length;
}

const std::vector<unsigned char>& TcptCommandMessageBody_SendData::GetData() const {
    return data;
}
