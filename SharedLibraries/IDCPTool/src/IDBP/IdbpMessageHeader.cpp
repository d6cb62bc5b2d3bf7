/*
 * Holds the IDBP message header and moves it through an archive as version (2 bytes), command type
 * (4), length (4) and a reserved block. Load uses the checking setters, so an unsupported version,
 * an unknown command type or a wrong reserved size ends it with an exception, and fields read
 * before that point stay set. Save writes the stored values without checking them.
 */
#include "IdbpMessageHeader.h"

#include "IdcpExceptions.h"
#include "IdcpLog.h"

namespace {

constexpr std::uint16_t SUPPORTED_IDBP_VERSION = 1;

} // namespace

// Version 0 is a start value that SetIdbpVersion would refuse, so real values have to be set
// before the header is saved.
IdbpMessageHeader::IdbpMessageHeader()
    : version(0), commandType(IDBP_COMMAND_TYPE_INVALID), length(0), reserved(RESERVED_LENGTH, 0) {}

// The base is default constructed and the fields are copied one by one, so a new field has to be
// added here and in the assignment below.
IdbpMessageHeader::IdbpMessageHeader(const IdbpMessageHeader& other)
    : IIDCPObject(), version(other.version), commandType(other.commandType), length(other.length),
      reserved(other.reserved) {}

IdbpMessageHeader& IdbpMessageHeader::operator=(const IdbpMessageHeader& other) {
    version = other.version;
    commandType = other.commandType;
    length = other.length;
    reserved = other.reserved;
    return *this;
}

void IdbpMessageHeader::Save(IArchiveSerializer& serializer) {
    serializer.SetUint16(version);
    serializer.SetUint32(commandType);
    serializer.SetUint32(length);
    serializer.SetBytes(reserved);
}

void IdbpMessageHeader::Load(IArchiveDeserializer& deserializer) {
    SetIdbpVersion(deserializer.GetUint16());
    SetIdbpCommandType(deserializer.GetUint32());
    SetLength(deserializer.GetUint32());
    std::vector<unsigned char> bytes;
    deserializer.GetBytes(bytes, RESERVED_LENGTH);
    SetReserved(bytes);
}

void IdbpMessageHeader::SetIdbpVersion(std::uint16_t value) {
    if (value != SUPPORTED_IDBP_VERSION) {
        IdcpLog::Error("Unknown IDBPVersion is detected. (%d)", value);
        throw IDCP::NonSupportedProtocolException(
            IDCP::NonSupportedProtocolException::CreateReasonStringByProtocolVersion(
                PROTOCOL_TYPE_IDBP, value, SUPPORTED_IDBP_VERSION));
    }
    version = value;
}

void IdbpMessageHeader::SetIdbpCommandType(std::uint32_t value) {
    // The range test relies on the command types being numbered without gaps from ProxyHello to
    // Bye.
    if (value < IDBP_COMMAND_TYPE_PROXY_HELLO || value > IDBP_COMMAND_TYPE_BYE) {
        IdcpLog::Error("Unknown IDBPCommand is detected.(%d)", static_cast<int>(value));
        // The invalid type replaces any earlier one before the throw, whereas a refused version
        // leaves the old version in place.
        commandType = IDBP_COMMAND_TYPE_INVALID;
        throw IDCP::UnknownCommandException(
            IDCP::UnknownCommandException::CreateReasonStringByUnknownCommandType(
                PROTOCOL_TYPE_IDBP, value));
    }
    commandType = static_cast<IdbpCommandType>(value);
}

void IdbpMessageHeader::SetLength(std::uint32_t value) {
    // Stored as announced; it is not compared here with the bytes that follow.
    length = value;
}

void IdbpMessageHeader::SetReserved(const std::vector<unsigned char>& value) {
    const int count = static_cast<int>(value.size());
    // The short case must be ruled out first, since the copy below reads RESERVED_LENGTH bytes
    // from value. The short block is still stored before the throw.
    if (value.size() < RESERVED_LENGTH) {
        IdcpLog::Error("IDBP Reserved Field is too short(ExpectedLength=%d, ActualLength=%d)",
                       static_cast<int>(RESERVED_LENGTH), count);
        reserved = value;
        throw IDCP::CorruptedDataException(
            IDCP::CorruptedDataException::CreateReasonStringByFieldLengthTooShort(
                "Reserved", value.size(), RESERVED_LENGTH));
    }
    reserved.assign(value.begin(), value.begin() + RESERVED_LENGTH);
    // By now the first RESERVED_LENGTH bytes are stored, so an overlong block leaves a field of
    // the right size even though it throws.
    if (value.size() > RESERVED_LENGTH) {
        IdcpLog::Error("IDBP Reserved Field is too long(ExpectedLength=%d, ActualLength=%d)",
                       static_cast<int>(RESERVED_LENGTH), count);
        throw IDCP::InconsistentDataException(
            IDCP::InconsistentDataException::CreateReasonStringByFieldLengthTooLong(
                "Reserved", value.size(), RESERVED_LENGTH));
    }
}

std::uint16_t IdbpMessageHeader::GetIdbpVersion() const {
    return version;
}

IdbpCommandType IdbpMessageHeader::GetIdbpCommandType() const {
    return commandType;
}

std::uint32_t IdbpMessageHeader::GetLength() const {
    return length;
}

const std::vector<unsigned char>& IdbpMessageHeader::GetReserved() const {
    return reserved;
}
