/*
 * Keeps the protocol and version pairs that a hello message announces and converts them to and
 * from wire entries of a 4-byte tag and a 2-byte version. Generate and Parse both demand a minimum
 * number of pairs and throw below it. Protocol types or tags with no known counterpart are skipped
 * with a warning instead of being refused. Queries compare exact versions, except for the
 * REST-like protocol, where the major version decides.
 */
#include "IdcpSupportedProtocol.h"

#include "IdcpExceptions.h"
#include "IdcpLog.h"
#include "RestLikeVersion.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

const char* const SEQUENCE_FIELD = "Sequence of Supported Protocol data";

// A list that is too short points to no single protocol, so the invalid type and version 0 are
// passed and the text speaks of an unknown protocol.
[[noreturn]] void throwInsufficientProtocols() {
    throw IDCP::InsufficientProtocolsException(
        IDCP::InsufficientProtocolsException::CreateReasonStringByInsufficientProtocols(
            PROTOCOL_TYPE_INVALID, 0));
}

// Compares exactly four bytes and expects no terminator, so entry must have that many readable
// bytes; Parse checks the length beforehand.
bool hasTag(const unsigned char* entry, const unsigned char (&tag)[4]) {
    return std::equal(std::begin(tag), std::end(tag), entry);
}

void appendEntry(std::vector<unsigned char>& bytes, const unsigned char (&tag)[4],
                 std::uint16_t version) {
    bytes.insert(bytes.end(), std::begin(tag), std::end(tag));
    // High byte first, matching how Parse joins the two: version 0x0102 is written as 01, then 02.
    bytes.push_back(static_cast<unsigned char>(version >> 8));
    bytes.push_back(static_cast<unsigned char>(version));
}

// Keeps a hostile tag from putting control characters into the log.
char printable(unsigned char byte) {
    // isprint is defined only for values in the unsigned char range, so passing a plain char that
    // may be negative would not do.
    return std::isprint(byte) ? static_cast<char>(byte) : '.';
}

} // namespace

void IdcpSupportedProtocol::AddSupportedProtocol(ProtocolType protocolType, std::uint16_t version) {
    protocols_.emplace(protocolType, version);
}

bool IdcpSupportedProtocol::IsSupportedProtocol(ProtocolType protocolType,
                                                std::uint16_t version) const {
    // Other protocols need the very same version: a stored version 1 does not answer a query for
    // version 2.
    if (protocolType != PROTOCOL_TYPE_REST_LIKE)
        return protocols_.count({protocolType, version}) != 0;
    return std::any_of(protocols_.begin(), protocols_.end(), [version](const auto& protocol) {
        return protocol.first == PROTOCOL_TYPE_REST_LIKE &&
               RestLikeVersion::GetMajorVersion(protocol.second) ==
                   RestLikeVersion::GetMajorVersion(version);
    });
}

std::size_t IdcpSupportedProtocol::GetNumberOfSupportedProtocols() const {
    return protocols_.size();
}

std::vector<unsigned char> IdcpSupportedProtocol::Generate() const {
    // This counts the stored pairs, including any whose type is skipped in the loop below.
    if (protocols_.size() < MINIMUM_PROTOCOLS) {
        IdcpLog::Error("Supported protocol number is not enough(Expected=%d, Actual=%d)",
                       static_cast<int>(MINIMUM_PROTOCOLS), static_cast<int>(protocols_.size()));
        throwInsufficientProtocols();
    }
    std::vector<unsigned char> bytes;
    for (const auto& [protocolType, version] : protocols_) {
        if (protocolType == PROTOCOL_TYPE_REST_LIKE) {
            appendEntry(bytes, REST_LIKE_PROTOCOL_TYPE_VALUE, version);
        } else if (protocolType == PROTOCOL_TYPE_TCPT) {
            appendEntry(bytes, TCP_TUNNELLING_PROTOCOL_TYPE_VALUE, version);
        } else {
            // A skipped pair still counts in GetNumberOfSupportedProtocols, which is how
            // IdbpHelloMessageBody::Save notices that bytes are missing.
            IdcpLog::Warning(
                "The protocol type that I could not generate was set. (ProtocolType=%d, "
                "Version=%d)",
                static_cast<int>(protocolType), version);
        }
    }
    return bytes;
}

void IdcpSupportedProtocol::Parse(const std::vector<unsigned char>& entries,
                                  std::uint32_t announcedCount) {
    // Former pairs are dropped before any check, so a failed Parse leaves only what it stored
    // before the error.
    protocols_.clear();
    // Handled apart because the loop would not run at all, and the absent field would not be
    // reported as such.
    if (entries.empty()) {
        IdcpLog::Error("Sequence of Supported Protocol data field length is 0");
        throw IDCP::CorruptedDataException(
            IDCP::CorruptedDataException::CreateReasonStringByInsufficientField(SEQUENCE_FIELD));
    }
    for (std::size_t offset = 0; offset < entries.size(); offset += ENTRY_LENGTH) {
        const std::size_t remaining = entries.size() - offset;
        // With 6-byte entries, 14 bytes give two full entries and then end here with 2 remaining;
        // pairs from the first two are already stored.
        if (remaining < ENTRY_LENGTH) {
            IdcpLog::Error("Sequence of Supported Protocol data field length is not align "
                           "Supported Protocol Length(Length=%d, Supported Protocol Length=%d)",
                           static_cast<int>(entries.size()), static_cast<int>(ENTRY_LENGTH));
            throw IDCP::CorruptedDataException(
                IDCP::CorruptedDataException::CreateReasonStringByFieldLengthTooShort(
                    SEQUENCE_FIELD, remaining, ENTRY_LENGTH));
        }
        const unsigned char* entry = entries.data() + offset;
        const auto version = static_cast<std::uint16_t>((entry[4] << 8) | entry[5]);
        if (hasTag(entry, TCP_TUNNELLING_PROTOCOL_TYPE_VALUE)) {
            protocols_.emplace(PROTOCOL_TYPE_TCPT, version);
        } else if (hasTag(entry, REST_LIKE_PROTOCOL_TYPE_VALUE)) {
            protocols_.emplace(PROTOCOL_TYPE_REST_LIKE, version);
        } else {
            IdcpLog::Warning("Unknown protocol tag is skipped. (Tag=%c%c%c%c, Version=%d)",
                             printable(entry[0]), printable(entry[1]), printable(entry[2]),
                             printable(entry[3]), version);
        }
    }
    // A wrong count is only logged. With 3 entries announced and one tag unknown, 2 pairs are
    // kept, and the list is accepted if that reaches the minimum.
    if (protocols_.size() != announcedCount) {
        IdcpLog::Warning("I did not have Parse by the protocol data of a thing appointed in "
                         "Number. (Number=%u, ParseCnt=%u)",
                         announcedCount, static_cast<unsigned>(protocols_.size()));
    }
    if (protocols_.size() < MINIMUM_PROTOCOLS) {
        IdcpLog::Error("Supported protcol num is not enough(Expected=%d, Actual=%d)",
                       static_cast<int>(MINIMUM_PROTOCOLS), static_cast<int>(protocols_.size()));
        throwInsufficientProtocols();
    }
}
