/*
 * Holds the prefix of a REST-like message, a request ID followed by the text length, each 16 bits
 * wide and read back in the order written.
 */
#include "RestLikeCommonMessage.h"

#include "IdcpExceptions.h"

RestLikeCommonMessage::RestLikeCommonMessage() : requestID_(0), length_(0) {}

RestLikeCommonMessage::RestLikeCommonMessage(const RestLikeCommonMessage& other)
    : IIDCPObject(), requestID_(other.requestID_), length_(other.length_) {}

RestLikeCommonMessage& RestLikeCommonMessage::operator=(const RestLikeCommonMessage& other) {
    requestID_ = other.requestID_;
    length_ = other.length_;
    return *this;
}

void RestLikeCommonMessage::Save(IArchiveSerializer& serializer) {
    serializer.SetUint16(requestID_);
    serializer.SetUint16(length_);
}

// Any pair of values is accepted; the creator gives the ID its meaning and uses the length to read
// the text.
void RestLikeCommonMessage::Load(IArchiveDeserializer& deserializer) {
    requestID_ = deserializer.GetUint16();
    length_ = deserializer.GetUint16();
}

void RestLikeCommonMessage::SetRequestID(std::uint16_t value) {
    requestID_ = value;
}

void RestLikeCommonMessage::SetLength(std::size_t value) {
    // The check must precede the cast, which by itself would turn 65537 into 1. A refused length
    // leaves the old one in place.
    if (value > MAXIMUM_TEXT_LENGTH)
        throw IDCP::InconsistentDataException(
            IDCP::InconsistentDataException::CreateReasonStringByFieldLengthTooLong(
                "REST-Like message text", value, MAXIMUM_TEXT_LENGTH));
    length_ = static_cast<std::uint16_t>(value);
}

std::uint16_t RestLikeCommonMessage::GetRequestID() const {
    return requestID_;
}

std::uint16_t RestLikeCommonMessage::GetLength() const {
    return length_;
}
