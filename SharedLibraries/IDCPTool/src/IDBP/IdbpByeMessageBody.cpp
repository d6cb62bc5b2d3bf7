/*
 * Holds the payload of an IDBP Bye message and moves it to and from an archive in the order code,
 * reason, data length, data. Load passes each field through its setter, so received values meet
 * the same checks as values set by a caller. An unknown code or reason is logged and stored as the
 * invalid value, while data that disagrees with the length field stops the load with an exception.
 * SetDataLength has to run before SetData, because SetData compares against the stored length.
 */
#include "IdbpCommandMessageBody.h"

#include "IdbpFieldReader.h"
#include "IdcpExceptions.h"
#include "IdcpLog.h"

namespace {

// The normal reason is tested on its own; the abnormal reasons form a closed range, so both end
// values are accepted.
bool isKnownReason(std::uint32_t reason) {
    return reason == BYE_REASON_NORMAL_TERMINATION ||
           (reason >= BYE_REASON_FIRST_ABNORMAL && reason <= BYE_REASON_LAST_ABNORMAL);
}

} // namespace

IdbpCommandMessageBody_Bye::IdbpCommandMessageBody_Bye()
    : code_(CODE_INVALID), reason_(BYE_REASON_INVALID), dataLength_(0) {}

void IdbpCommandMessageBody_Bye::Save(IArchiveSerializer& serializer) {
    serializer.SetUint16(static_cast<std::uint16_t>(code_));
    serializer.SetUint32(reason_);
    serializer.SetUint32(dataLength_);
    serializer.SetBytes(data_);
}

void IdbpCommandMessageBody_Bye::Load(IArchiveDeserializer& deserializer) {
    SetCode(deserializer.GetUint16());
    SetByeReason(deserializer.GetUint32());
    SetDataLength(deserializer.GetUint32());
    // TakeBytes stops at the end of the message, so an announced length of 8 with 5 bytes left
    // yields 5 bytes, and SetData throws on the mismatch.
    SetData(IdbpFieldReader::TakeBytes(deserializer, dataLength_));
}

std::uint32_t IdbpCommandMessageBody_Bye::GetMessageBodyLength() const {
    // The fixed part is 2 bytes of code, 4 of reason and 4 of data length, so 3 bytes of data give
    // 13.
    return 10 + dataLength_;
}

void IdbpCommandMessageBody_Bye::SetCode(std::uint32_t value) {
    if (value != CODE_NORMAL && value != CODE_ABNORMAL) {
        IdcpLog::Warning("IDBP Bye, Unknown termination code is specified. (Code=%d)",
                         static_cast<int>(value));
        code_ = CODE_INVALID;
        return;
    }
    code_ = value;
}

void IdbpCommandMessageBody_Bye::SetByeReason(std::uint32_t value) {
    if (!isKnownReason(value)) {
        IdcpLog::Warning("IDBP Bye, Unknown termination reason is specified. (Reason=%d)",
                         static_cast<int>(value));
        reason_ = BYE_REASON_INVALID;
        return;
    }
    reason_ = static_cast<ByeReason>(value);
}

void IdbpCommandMessageBody_Bye::SetDataLength(std::uint32_t value) {
    dataLength_ = value;
}

void IdbpCommandMessageBody_Bye::SetData(const std::vector<unsigned char>& value) {
    if (value.size() != dataLength_) {
        IdcpLog::Error("IDBP Bye, Length field and byte size are different(ExpectedLength=%d, "
                       "ActualLength=%d)",
                       static_cast<int>(dataLength_), static_cast<int>(value.size()));
        throw IDCP::InconsistentDataException(
            IDCP::InconsistentDataException::
                CreateReasonStringByBodyLengthIsExceededLengthValueInHeader("Bye", value.size(),
                                                                            dataLength_));
    }
    data_ = value;
}

std::uint32_t IdbpCommandMessageBody_Bye::GetCode() const {
    return code_;
}

ByeReason IdbpCommandMessageBody_Bye::GetByeReason() const {
    return reason_;
}

std::uint32_t IdbpCommandMessageBody_Bye::GetDataLength() const {
    return dataLength_;
}

const std::vector<unsigned char>& IdbpCommandMessageBody_Bye::GetData() const {
    return data_;
}
