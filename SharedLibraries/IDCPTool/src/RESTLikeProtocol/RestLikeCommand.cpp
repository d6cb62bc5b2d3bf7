/*
 * Keeps what the REST-like commands share: protocol tag, prefix with request ID and text length,
 * version and header lines. On sending, saveText fits the prefix to the finished text and writes
 * tag, prefix and text in that order. On receipt the prefix comes in through the constructor, and
 * the rest is taken from an already parsed message.
 */
#include "RestLikeCommand.h"

#include "IdcpExceptions.h"
#include "RestLikeVersion.h"

namespace {

constexpr std::uint16_t SUPPORTED_MAJOR_VERSION = 1;
constexpr std::uint16_t SUPPORTED_VERSION = 0x0100;
constexpr std::uint32_t PREFIX_LENGTH = 4;

} // namespace

RestLikeCommand::RestLikeCommand() : protocolType_(PROTOCOL_TYPE_REST_LIKE), version_(0) {}

RestLikeCommand::RestLikeCommand(const RestLikeCommonMessage& receivedPrefix)
    : protocolType_(PROTOCOL_TYPE_REST_LIKE), commonMessage_(receivedPrefix), version_(0) {}

// Reads nothing, because the creator takes prefix and text from the stream itself and calls the
// Load that accepts a parser.
void RestLikeCommand::Load(IArchiveDeserializer&) {}

ProtocolType RestLikeCommand::GetProtocolType() const {
    return protocolType_.GetProtocolType();
}

std::uint32_t RestLikeCommand::GetCommandLength() const {
    // Adds the two 16-bit prefix fields to the text, so 100 bytes of text give 104; the protocol
    // tag is not counted. The 32-bit result has room for 65535 + 4.
    return commonMessage_.GetLength() + PREFIX_LENGTH;
}

std::uint16_t RestLikeCommand::GetRequestID() const {
    return commonMessage_.GetRequestID();
}

std::uint16_t RestLikeCommand::GetVersion() const {
    return version_;
}

void RestLikeCommand::SetVersion(std::uint16_t value) {
    // Only the major part is compared, so a differing minor part passes. SUPPORTED_VERSION serves
    // the error text alone, and a refusal leaves version_ unchanged.
    if (RestLikeVersion::GetMajorVersion(value) != SUPPORTED_MAJOR_VERSION)
        throw IDCP::NonSupportedProtocolException(
            IDCP::NonSupportedProtocolException::CreateReasonStringByProtocolVersion(
                PROTOCOL_TYPE_REST_LIKE, value, SUPPORTED_VERSION));
    version_ = value;
}

void RestLikeCommand::setRequestID(std::uint16_t requestID) {
    commonMessage_.SetRequestID(requestID);
}

// Lines that don't match are dropped without an error, and header_ keeps its earlier content.
void RestLikeCommand::setHeader(const std::vector<XpStringT<char>>& lines) {
    if (isEnabledHeader(lines, contentType()))
        header_ = lines;
}

const std::vector<XpStringT<char>>& RestLikeCommand::getHeader() const {
    return header_;
}

bool RestLikeCommand::isEnabledHeader(const std::vector<XpStringT<char>>& lines,
                                      const XpStringT<char>& expected) {
    // The size is tested first because front() on an empty vector is undefined.
    return lines.size() == 1 && lines.front().CompareNoCase(expected) == 0;
}

void RestLikeCommand::saveText(IArchiveSerializer& serializer,
                               const std::vector<unsigned char>& text) {
    // The length is settled first, so a text too long to frame writes nothing.
    commonMessage_.SetLength(text.size());
    protocolType_.Save(serializer);
    commonMessage_.Save(serializer);
    serializer.SetBytes(text);
}

void RestLikeCommand::loadVersion(const XpStringT<char>& versionText) {
    SetVersion(RestLikeVersion::GetNumberForString(versionText));
}
