/*
 * Holds the body of a TCPT Notify message and moves it to and from an archive as a 14-byte fixed
 * part followed by the data bytes. Load passes each wire value through the setters, so received
 * values meet the same checks as values set by a caller. Two fields depend on earlier ones: the
 * reason is judged against the status, and the data against the length. SetStatus must therefore
 * run before SetReason, and SetLength before SetData.
 */
#include "TcptCommandMessageBody.h"

#include "IdcpLog.h"
#include "TcptBodyRules.h"

TcptCommandMessageBody_Notify::TcptCommandMessageBody_Notify()
    : id_(0), status_(0), reason_(TCPT_NOTIFY_REASON_INVALID), length_(0) {}

void TcptCommandMessageBody_Notify::Save(IArchiveSerializer& serializer) {
    serializer.SetUint32(id_);
    serializer.SetUint16(status_);
    serializer.SetUint32(reason_);
    // The lengths are compared after id, status and reason have gone out, so a mismatch is
    // reported with 10 bytes already in the serializer.
    if (data_.size() != length_) {
        IdcpLog::Error("TCPT Notify, Length field and Data size are diffrent(Length=%d, "
                       "Data size=%d)",
                       static_cast<int>(length_), static_cast<int>(data_.size()));
        TcptBodyRules::ThrowLengthMismatch("Notify", data_.size(), length_);
    }
    serializer.SetUint32(length_);
    serializer.SetBytes(data_);
}

void TcptCommandMessageBody_Notify::Load(IArchiveDeserializer& deserializer) {
    SetId(deserializer.GetUint32());
    SetStatus(deserializer.GetUint16());
    SetReason(static_cast<TcptNotifyReason>(deserializer.GetUint32()));
    SetLength(deserializer.GetUint32());
    // GetBytes into a vector stops at the end of the source, so a message cut short yields fewer
    // bytes than length_ and SetData refuses it.
    if (length_ != 0) {
        std::vector<unsigned char> bytes;
        deserializer.GetBytes(bytes, length_);
        SetData(bytes);
    }
}

std::uint32_t TcptCommandMessageBody_Notify::GetMessageBodyLength() const {
    // 14 is id 4 + status 2 + reason 4 + length 4; three announced data bytes give 17. The sum
    // uses length_, not the size of data_.
    return 14 + length_;
}

void TcptCommandMessageBody_Notify::SetId(std::uint32_t value) {
    id_ = value;
}

void TcptCommandMessageBody_Notify::SetStatus(std::uint16_t value) {
    status_ = value;
}

void TcptCommandMessageBody_Notify::SetReason(TcptNotifyReason value) {
    // A nonzero status outranks the given reason. With status 5 even an unknown reason is stored
    // as ERROR; only with status 0 does an unknown one become INVALID.
    if (value != TCPT_NOTIFY_REASON_ERROR && status_ != 0) {
        IdcpLog::Warning("TCPT Notify, A reason is not set to 1 in a case except 0 status. "
                         "(Status=%d, Reason=%d)",
                         status_, static_cast<int>(value));
        reason_ = TCPT_NOTIFY_REASON_ERROR;
    } else if (value > TCPT_NOTIFY_REASON_ERROR) {
        IdcpLog::Warning("TCPT Notify, Unknown NotifyReason was found. (NotifyReason=%d)",
                         static_cast<int>(value));
        reason_ = TCPT_NOTIFY_REASON_INVALID;
    } else {
        reason_ = value;
    }
}

void TcptCommandMessageBody_Notify::SetLength(std::uint32_t value) {
    length_ = value;
}

void TcptCommandMessageBody_Notify::SetData(const std::vector<unsigned char>& value) {
    // The check precedes the assignment, so a refused vector leaves data_ as it was.
    if (value.size() != length_) {
        IdcpLog::Error("TCPT Notify, Length field and Data length are "
                       "different(ExpectedLength=%d, ActualLength=%d)",
                       static_cast<int>(length_), static_cast<int>(value.size()));
        TcptBodyRules::ThrowLengthMismatch("Notify", value.size(), length_);
    }
    data_ = value;
}

std::uint32_t TcptCommandMessageBody_Notify::GetId() const {
    return id_;
}

std::uint16_t TcptCommandMessageBody_Notify::GetStatus() const {
    return status_;
}

TcptNotifyReason TcptCommandMessageBody_Notify::GetReason() const {
    return reason_;
}

std::uint32_t TcptCommandMessageBody_Notify::GetLength() const {
    return length_;
}

const std::vector<unsigned char>& TcptCommandMessageBody_Notify::GetData() const {
    return data_;
}
