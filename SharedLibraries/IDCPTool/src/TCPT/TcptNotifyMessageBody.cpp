#include "TcptCommandMessageBody.h"

#include "IdcpLog.h"
#include "TcptBodyRules.h"

TcptCommandMessageBody_Notify::TcptCommandMessageBody_Notify()
    : id(0), status(0), reason(TCPT_NOTIFY_REASON_INVALID), length(0) {}

void TcptCommandMessageBody_Notify::Save(IArchiveSerializer& serializer) {
    serializer.SetUint32(id);
    serializer.SetUint16(status);
    serializer.SetUint32(reason);
    if (data.size() != length) {
        IdcpLog::Error("TCPT Notify, Length field and Data size are diffrent(Length=%d, "
                       "Data size=%d)",
                       static_cast<int>(length), static_cast<int>(data.size()));
        TcptBodyRules::ThrowLengthMismatch("Notify", data.size(), length);
    }
    serializer.SetUint32(length);
    serializer.SetBytes(data);
}

void TcptCommandMessageBody_Notify::Load(IArchiveDeserializer& deserializer) {
    SetId(deserializer.GetUint32());
    SetStatus(deserializer.GetUint16());
    SetReason(static_cast<TcptNotifyReason>(deserializer.GetUint32()));
    SetLength(deserializer.GetUint32());
    if (length != 0) {
        std::vector<unsigned char> bytes;
        deserializer.GetBytes(bytes, length);
        SetData(bytes);
    }
}

std::uint32_t TcptCommandMessageBody_Notify::GetMessageBodyLength() const {
    return 14 + length;
}

void TcptCommandMessageBody_Notify::SetId(std::uint32_t value) {
    id = value;
}

void TcptCommandMessageBody_Notify::SetStatus(std::uint16_t value) {
    status = value;
}

void TcptCommandMessageBody_Notify::SetReason(TcptNotifyReason value) {
    if (value != TCPT_NOTIFY_REASON_ERROR && status != 0) {
        IdcpLog::Warning("TCPT Notify, A reason is not set to 1 in a case except 0 status. "
                         "(Status=%d, Reason=%d)",
                         status, static_cast<int>(value));
        reason = TCPT_NOTIFY_REASON_ERROR;
    } else if (value > TCPT_NOTIFY_REASON_ERROR) {
        IdcpLog::Warning("TCPT Notify, Unknown NotifyReason was found. (NotifyReason=%d)",
                         static_cast<int>(value));
        reason = TCPT_NOTIFY_REASON_INVALID;
    } else {
        reason = value;
    }
}

void TcptCommandMessageBody_Notify::SetLength(std::uint32_t value) {
    length = value;
}

void TcptCommandMessageBody_Notify::SetData(const std::vector<unsigned char>& value) {
    if (value.size() != length) {
        IdcpLog::Error("TCPT Notify, Length field and Data length are "
                       "different(ExpectedLength=%d, ActualLength=%d)",
                       static_cast<int>(length), static_cast<int>(value.size()));
        TcptBodyRules::ThrowLengthMismatch("Notify", value.size(), length);
    }
    data = value;
}

std::uint32_t TcptCommandMessageBody_Notify::GetId() const {
    return id;
}

std::uint16_t TcptCommandMessageBody_Notify::GetStatus() const {
    return status;
}

TcptNotifyReason TcptCommandMessageBody_Notify::GetReason() const {
    return reason;
}

std::uint32_t TcptCommandMessageBody_Notify::GetLength() const {
    return length;
}

const std::vector<unsigned char>& TcptCommandMessageBody_Notify::GetData() const {
    return data;
}
