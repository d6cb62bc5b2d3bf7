/*
 * Reads, checks and writes a message header: a 16-bit version, a 32-bit command type, a 32-bit
 * length and a run of reserved bytes. The Family parameter supplies the supported version, the
 * command range and the log texts, so one template serves both families. Load passes each wire
 * value through its setter, so received values meet the same checks as values set in code. A
 * refused value is logged and then thrown, which ends the load at that field.
 */
#include "IdcpMessageHeader.h"

#include "IdcpExceptions.h"
#include "IdcpLog.h"

// The reserved field starts at its full size, so a header saved without a call to SetReserved
// still has its full width.
template <class Family>
IdcpMessageHeader<Family>::IdcpMessageHeader()
    : version_(0), commandType_(Family::kInvalidCommandType), length_(0),
      reserved_(RESERVED_LENGTH, 0) {}

template <class Family>
IdcpMessageHeader<Family>::IdcpMessageHeader(const IdcpMessageHeader& other)
    : IIDCPObject(), version_(other.version_), commandType_(other.commandType_),
      length_(other.length_), reserved_(other.reserved_) {}

template <class Family>
IdcpMessageHeader<Family>& IdcpMessageHeader<Family>::operator=(const IdcpMessageHeader& other) {
    version_ = other.version_;
    commandType_ = other.commandType_;
    length_ = other.length_;
    reserved_ = other.reserved_;
    return *this;
}

// The order and widths must stay in step with Load. Nothing is checked here, and reserved_ goes
// out at whatever size it has.
template <class Family>
void IdcpMessageHeader<Family>::Save(IArchiveSerializer& serializer) {
    serializer.SetUint16(version_);
    serializer.SetUint32(commandType_);
    serializer.SetUint32(length_);
    serializer.SetBytes(reserved_);
}

template <class Family>
void IdcpMessageHeader<Family>::Load(IArchiveDeserializer& deserializer) {
    // Since the setters throw, a refusal leaves the earlier fields already replaced and the later
    // ones with their old values.
    setVersion(deserializer.GetUint16());
    setCommandType(deserializer.GetUint32());
    SetLength(deserializer.GetUint32());
    std::vector<unsigned char> bytes;
    deserializer.GetBytes(bytes, RESERVED_LENGTH);
    SetReserved(bytes);
}

template <class Family>
void IdcpMessageHeader<Family>::setVersion(std::uint16_t value) {
    // Only the exact version passes, so a lower one is refused as well. The test comes before the
    // assignment, so version_ survives a refusal.
    if (value != Family::kSupportedVersion) {
        IdcpLog::Error(Family::kUnknownVersion, value);
        throw IDCP::NonSupportedProtocolException(
            IDCP::NonSupportedProtocolException::CreateReasonStringByProtocolVersion(
                Family::kProtocol, value, Family::kSupportedVersion));
    }
    version_ = value;
}

template <class Family>
void IdcpMessageHeader<Family>::setCommandType(std::uint32_t value) {
    if (value < Family::kFirstCommandType || value > Family::kLastCommandType) {
        IdcpLog::Error(Family::kUnknownCommandType, static_cast<int>(value));
        // Unlike a refused version, a refused command type wipes the old one, so a caller that
        // catches the exception can't go on with a stale command.
        commandType_ = Family::kInvalidCommandType;
        throw IDCP::UnknownCommandException(
            IDCP::UnknownCommandException::CreateReasonStringByUnknownCommandType(Family::kProtocol,
                                                                                  value));
    }
    commandType_ = static_cast<CommandType>(value);
}

template <class Family>
void IdcpMessageHeader<Family>::SetLength(std::uint32_t value) {
    length_ = value;
}

template <class Family>
void IdcpMessageHeader<Family>::SetReserved(const std::vector<unsigned char>& value) {
    const int count = static_cast<int>(value.size());
    if (value.size() < RESERVED_LENGTH) {
        IdcpLog::Error(Family::kReservedTooShort, static_cast<int>(RESERVED_LENGTH), count);
        // The family decides whether the short bytes are stored before the exception or the old
        // field stays.
        if (Family::kKeepsShortReserved) {
            reserved_ = value;
        }
        throw IDCP::CorruptedDataException(
            IDCP::CorruptedDataException::CreateReasonStringByFieldLengthTooShort(
                "Reserved", value.size(), RESERVED_LENGTH));
    }
    // The size test above makes this range valid. An overlong value is cut to its first
    // RESERVED_LENGTH bytes and stored before the exception below is thrown.
    reserved_.assign(value.begin(), value.begin() + RESERVED_LENGTH);
    if (value.size() > RESERVED_LENGTH) {
        IdcpLog::Error(Family::kReservedTooLong, static_cast<int>(RESERVED_LENGTH), count);
        throw IDCP::InconsistentDataException(
            IDCP::InconsistentDataException::CreateReasonStringByFieldLengthTooLong(
                "Reserved", value.size(), RESERVED_LENGTH));
    }
}

template <class Family>
std::uint16_t IdcpMessageHeader<Family>::version() const {
    return version_;
}

template <class Family>
typename IdcpMessageHeader<Family>::CommandType IdcpMessageHeader<Family>::commandType() const {
    return commandType_;
}

template <class Family>
std::uint32_t IdcpMessageHeader<Family>::GetLength() const {
    return length_;
}

template <class Family>
const std::vector<unsigned char>& IdcpMessageHeader<Family>::GetReserved() const {
    return reserved_;
}

// The member definitions live in this source file, so other sources can link only to the families
// instantiated here; a new family needs its own line.
template class IdcpMessageHeader<IdbpFamily>;
template class IdcpMessageHeader<TcptFamily>;
