#include "RestLikeCommonMessage.h"

#include "IdcpExceptions.h"

RestLikeCommonMessage::RestLikeCommonMessage() : requestID(0), length(0) {}

RestLikeCommonMessage::RestLikeCommonMessage(const RestLikeCommonMessage& other)
    : IIDCPObject(), requestID(other.requestID), length(other.length) {}

RestLikeCommonMessage& RestLikeCommonMessage::operator=(const RestLikeCommonMessage& other) {
    requestID = other.requestID;
    length = other.length;
    return *this;
}

void RestLikeCommonMessage::Save(IArchiveSerializer& serializer) {
    serializer.SetUint16(requestID);
    serializer.SetUint16(length);
}

void RestLikeCommonMessage::Load(IArchiveDeserializer& deserializer) {
    requestID = deserializer.GetUint16();
    length = deserializer.GetUint16();
}

void RestLikeCommonMessage::SetRequestID(std::uint16_t value) {
    requestID = value;
}

void RestLikeCommonMessage::SetLength(std::size_t value) {
    if (value > MAXIMUM_TEXT_LENGTH)
        throw IDCP::InconsistentDataException(
            IDCP::InconsistentDataException::CreateReasonStringByFieldLengthTooLong(
                "REST-Like message text", value, MAXIMUM_TEXT_LENGTH));
    length = static_cast<std::uint16_t>(value);
}

std::uint16_t RestLikeCommonMessage::GetRequestID() const {
    return requestID;
}

std::uint16_t RestLikeCommonMessage::GetLength() const {
    return length;
}
