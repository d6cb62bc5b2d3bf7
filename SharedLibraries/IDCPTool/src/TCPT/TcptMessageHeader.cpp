/*
 * Holds the header that precedes a TCPT body: version, command type, length and a reserved block.
 * Load reads the fields in the order Save writes them and passes each through its setter, which
 * throws on an unsupported version, an unknown type or a reserved block of the wrong size.
 * TcptCommandCreator reads this header first and uses its type to choose the command class.
 */
#include "TcptMessageHeader.h"

#include "IdcpExceptions.h"
#include "IdcpLog.h"

// Starts with an invalid type and a zero-filled reserved block of full size, so Save writes the
// whole block even if SetReserved was never called.
TcptMessageHeader::TcptMessageHeader()
    : version(0), commandType(TCPT_COMMAND_TYPE_INVALID), length(0), reserved(RESERVED_LENGTH, 0) {}

// Lists the fields by hand, as the assignment operator does; a new field must be added to both or
// it is lost in copies.
TcptMessageHeader::TcptMessageHeader(const TcptMessageHeader& other)
    : IIDCPObject(), version(other.version), commandType(other.commandType), length(other.length),
      reserved(other.reserved) {}

TcptMessageHeader& TcptMessageHeader::operator=(const TcptMessageHeader& other) {
    version = other.version;
    commandType = other.commandType;
    length = other.length;
    reserved = other.reserved;
    return *this;
}

// Writes 2 bytes of version, 4 of type and 4 of length, 10 in all, followed by the reserved block.
void TcptMessageHeader::Save(IArchiveSerializer& serializer) {
    serializer.SetUint16(version);
    serializer.SetUint32(commandType);
    serializer.SetUint32(length);
    serializer.SetBytes(reserved);
}

// Stops at the first field that is refused. Fields before it already hold the new values and later
// ones the old, so a header whose Load threw should not be used.
void TcptMessageHeader::Load(IArchiveDeserializer& deserializer) {
    SetTcptVersion(deserializer.GetUint16());
    SetTcptCommandType(deserializer.GetUint32());
    SetLength(deserializer.GetUint32());
    std::vector<unsigned char> bytes;
    deserializer.GetBytes(bytes, RESERVED_LENGTH);
    SetReserved(bytes);
}

// Accepts exactly one version, not a range; the old value stays when another is refused.
void TcptMessageHeader::SetTcptVersion(std::uint16_t value) {
    if (value != SUPPORTED_TCPT_VERSION) {
        IdcpLog::Error("Unknown TCPTVersion is detected. (%d)", value);
        throw IDCP::NonSupportedProtocolException(
            IDCP::NonSupportedProtocolException::CreateReasonStringByProtocolVersion(
                PROTOCOL_TYPE_TCPT, value, SUPPORTED_TCPT_VERSION));
    }
    version = value;
}

// Assumes that the types from CONNECT to NOTIFY are numbered without gaps. Unlike the version, a
// refused type also resets the stored one to invalid.
void TcptMessageHeader::SetTcptCommandType(std::uint32_t value) {
    if (value < TCPT_COMMAND_TYPE_CONNECT || value > TCPT_COMMAND_TYPE_NOTIFY) {
        IdcpLog::Error("Unknown TCPTCommandType is detected.(%d)", static_cast<int>(value));
        commandType = TCPT_COMMAND_TYPE_INVALID;
        throw IDCP::UnknownCommandException(
            IDCP::UnknownCommandException::CreateReasonStringByUnknownCommandType(
                PROTOCOL_TYPE_TCPT, value));
    }
    commandType = static_cast<TcptCommandType>(value);
}

// Stored as given; it is not compared here with the body that follows.
void TcptMessageHeader::SetLength(std::uint32_t value) {
    length = value;
}

// A block that is too short throws before anything is stored. One that is too long has its first
// RESERVED_LENGTH bytes stored and then throws, so the field always keeps its full size.
void TcptMessageHeader::SetReserved(const std::vector<unsigned char>& value) {
    const int count = static_cast<int>(value.size());
    if (value.size() < RESERVED_LENGTH) {
        IdcpLog::Error("TCPT Header Reserved field is too short(ExpectedLength=%d, "
                       "ActualLength=%d)",
                       static_cast<int>(RESERVED_LENGTH), count);
        throw IDCP::CorruptedDataException(
            IDCP::CorruptedDataException::CreateReasonStringByFieldLengthTooShort(
                "Reserved", value.size(), RESERVED_LENGTH));
    }
    // Comes after the short check because the end iterator would otherwise lie beyond the input.
    reserved.assign(value.begin(), value.begin() + RESERVED_LENGTH);
    if (value.size() > RESERVED_LENGTH) {
        IdcpLog::Error("TCPT Header Reserved field is too long(ExpectedLength=%d, "
                       "ActualLength=%d)",
                       static_cast<int>(RESERVED_LENGTH), count);
        throw IDCP::InconsistentDataException(
            IDCP::InconsistentDataException::CreateReasonStringByFieldLengthTooLong(
                "Reserved", value.size(), RESERVED_LENGTH));
    }
}

std::uint16_t TcptMessageHeader::GetTcptVersion() const {
    return version;
}

TcptCommandType TcptMessageHeader::GetTcptCommandType() const {
    return commandType;
}

std::uint32_t TcptMessageHeader::GetLength() const {
    return length;
}

const std::vector<unsigned char>& TcptMessageHeader::GetReserved() const {
    return reserved;
}
