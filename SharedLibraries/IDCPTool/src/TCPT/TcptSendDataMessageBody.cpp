/*
 * Holds the body of a TCPT SendData message: an id, a length and that many data bytes. Setters are
 * strict, refusing a zero id and data whose size differs from the length set before, while Load
 * writes straight into data_ and so tolerates a truncated message. Save compares the two sizes
 * again, because SetLength and Load can leave them unequal.
 */
#include "TcptCommandMessageBody.h"

#include "IdcpLog.h"
#include "TcptBodyRules.h"

#include <utility>

TcptCommandMessageBody_SendData::TcptCommandMessageBody_SendData() : id_(0), length_(0) {}

void TcptCommandMessageBody_SendData::Save(IArchiveSerializer& serializer) {
    serializer.SetUint32(id_);
    serializer.SetUint32(length_);
    // A body loaded from a short message is refused here too, since length_ still holds the
    // announced size. Id and length, 8 bytes, are already written by then.
    if (data_.size() != length_) {
        IdcpLog::Error("TCPT SendData, Length field and Data size are different(Length=%d, "
                       "Data size=%d)",
                       static_cast<int>(length_), static_cast<int>(data_.size()));
        TcptBodyRules::ThrowLengthMismatch("SendData", data_.size(), length_);
    }
    serializer.SetBytes(data_);
}

void TcptCommandMessageBody_SendData::Load(IArchiveDeserializer& deserializer) {
    SetId(deserializer.GetUint32());
    SetLength(deserializer.GetUint32());
    // A short message is accepted: the data hold what arrived, the length field keeps
    // what was announced.
    deserializer.GetBytes(data_, length_);
}

std::uint32_t TcptCommandMessageBody_SendData::GetMessageBodyLength() const {
    // 8 is id 4 + length 4. After a short read the result still counts the announced bytes, not
    // those that arrived.
    return 8 + length_;
}

void TcptCommandMessageBody_SendData::SetId(std::uint32_t value) {
    if (value == 0) {
        IdcpLog::Error("TCPT SendData SetID is 0");
        TcptBodyRules::ThrowIdIsZero(TCPT_COMMAND_TYPE_SEND_DATA);
    }
    id_ = value;
}

void TcptCommandMessageBody_SendData::SetLength(std::uint32_t value) {
    length_ = value;
}

void TcptCommandMessageBody_SendData::checkDataSize(std::size_t size) const {
    if (size != length_) {
        IdcpLog::Error("TCPT SendData, Length field and Data Size are "
                       "different(ExpectedLength=%d, ActualLength=%d)",
                       static_cast<int>(length_), static_cast<int>(size));
        TcptBodyRules::ThrowLengthMismatch("SendData", size, length_);
    }
}

void TcptCommandMessageBody_SendData::SetData(const std::vector<unsigned char>& value) {
    checkDataSize(value.size());
    data_ = value;
}

void TcptCommandMessageBody_SendData::SetData(std::vector<unsigned char>&& value) {
    // The size is checked before the move, so a refused vector still has its contents in the
    // caller's hands.
    checkDataSize(value.size());
    data_ = std::move(value);
}

std::vector<unsigned char> TcptCommandMessageBody_SendData::TakeData() {
    std::vector<unsigned char> taken;
    // The swap hands the buffer over without copying it and leaves data_ empty. Zeroing length_
    // keeps both in step, so a later Save writes an empty body and a second call returns an empty
    // vector.
    taken.swap(data_);
    length_ = 0;
    return taken;
}

std::uint32_t TcptCommandMessageBody_SendData::GetId() const {
    return id_;
}

std::uint32_t TcptCommandMessageBody_SendData::GetLength() const {
    return length_;
}

const std::vector<unsigned char>& TcptCommandMessageBody_SendData::GetData() const {
    return data_;
}
