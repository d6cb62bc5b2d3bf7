/*
 * Holds the protocol tag of a message and converts it between its 16-bit wire form and the
 * enumeration. Raw numbers get in only through isKnown, while the constructor that takes an
 * enumerator stores it unchecked.
 */
#include "IdcpProtocolType.h"

#include "IdcpExceptions.h"
#include "IdcpLog.h"

namespace {

// An upper bound is enough because the value is unsigned; this relies on PROTOCOL_TYPE_REST_LIKE
// staying the highest protocol.
bool isKnown(std::uint16_t protocolType) {
    return protocolType <= PROTOCOL_TYPE_REST_LIKE;
}

[[noreturn]] void throwUnknown(std::uint16_t protocolType) {
    throw IDCP::UnknownProtocolException(
        IDCP::UnknownProtocolException::CreateReasonStringByUnknownProtocolType(protocolType));
}

} // namespace

IdcpProtocolType::IdcpProtocolType() : protocolType_(PROTOCOL_TYPE_INVALID) {}

IdcpProtocolType::IdcpProtocolType(ProtocolType protocolType) : protocolType_(protocolType) {}

void IdcpProtocolType::Save(IArchiveSerializer& serializer) {
    serializer.SetUint16(static_cast<std::uint16_t>(protocolType_));
}

void IdcpProtocolType::Load(IArchiveDeserializer& deserializer) {
    const std::uint16_t value = deserializer.GetUint16();
    // A refused wire value leaves protocolType_ as it was.
    if (!isKnown(value)) {
        IdcpLog::Error("IdcpProtocolType::Load() unknown protocol(protocolType=%d)", value);
        throwUnknown(value);
    }
    protocolType_ = static_cast<ProtocolType>(value);
}

void IdcpProtocolType::SetProtocolType(std::uint16_t value) {
    if (!isKnown(value)) {
        IdcpLog::Error("IdcpProtocolType::SetProtocolType() unknown protocol(protocolType=%d)",
                       value);
        // Here, unlike in Load, a refusal also discards the protocol held before.
        protocolType_ = PROTOCOL_TYPE_INVALID;
        throwUnknown(value);
    }
    protocolType_ = static_cast<ProtocolType>(value);
}

ProtocolType IdcpProtocolType::GetProtocolType() const {
    return protocolType_;
}
