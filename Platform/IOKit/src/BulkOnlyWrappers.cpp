/*
 * Converts the command and status wrappers of Bulk-Only Transport between structs and their
 * fixed-size byte layouts. Multi-byte fields go through two little-endian helpers, so the result
 * does not depend on the byte order or struct padding of the host. The decoders return nullopt for
 * input of the wrong size, while the encoders cannot fail.
 */
#include "BulkOnlyWrappers.h"

#include <algorithm>

namespace {

// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
void PutLittleEndian32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Each byte is widened to an unsigned 32-bit value before the shift; as a promoted int, a top byte
// of 0x80 or more would be shifted into the sign bit.
std::uint32_t GetLittleEndian32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t{at[i]} << (8 * i);
    return value;
}

constexpr std::size_t kMaxCommandBlockLength = 16;

} // namespace

// Only the first 16 command bytes are kept and byte 14 holds the kept length, so callers must
// reject longer commands themselves, as BulkOnlyTransport::Run does. A 6-byte command fills bytes
// 15 to 20, and the rest of the command area stays zero.
std::array<std::uint8_t, kCommandBlockWrapperSize>
EncodeCommandBlockWrapper(const CommandBlockWrapper& wrapper) {
    std::array<std::uint8_t, kCommandBlockWrapperSize> bytes{};
    const std::size_t length = std::min(wrapper.commandBlock.size(), kMaxCommandBlockLength);
    PutLittleEndian32(&bytes[0], kCommandBlockWrapperSignature);
    PutLittleEndian32(&bytes[4], wrapper.tag);
    PutLittleEndian32(&bytes[8], wrapper.dataTransferLength);
    bytes[12] = wrapper.flags;
    bytes[13] = wrapper.lun & 0x0F;
    bytes[14] = static_cast<std::uint8_t>(length);
    std::copy_n(wrapper.commandBlock.begin(), length, bytes.begin() + 15);
    return bytes;
}

std::optional<CommandBlockWrapper> DecodeCommandBlockWrapper(const std::uint8_t* bytes,
                                                             std::size_t size) {
    if (bytes == nullptr || size != kCommandBlockWrapperSize ||
        GetLittleEndian32(&bytes[0]) != kCommandBlockWrapperSignature)
        return std::nullopt;
    // The length sits in the low five bits, so 0x2A reads as 10. Five bits can express up to 31,
    // which is why the range is checked before the copy below.
    const std::size_t length = bytes[14] & 0x1F;
    if (length < 1 || length > kMaxCommandBlockLength)
        return std::nullopt;
    CommandBlockWrapper wrapper;
    wrapper.tag = GetLittleEndian32(&bytes[4]);
    wrapper.dataTransferLength = GetLittleEndian32(&bytes[8]);
    wrapper.flags = bytes[12];
    wrapper.lun = bytes[13] & 0x0F;
    wrapper.commandBlock.assign(bytes + 15, bytes + 15 + length);
    return wrapper;
}

// Writes the signature from the struct and not from the constant, so the caller has to set it.
std::array<std::uint8_t, kCommandStatusWrapperSize>
EncodeCommandStatusWrapper(const CommandStatusWrapper& wrapper) {
    std::array<std::uint8_t, kCommandStatusWrapperSize> bytes{};
    PutLittleEndian32(&bytes[0], wrapper.signature);
    PutLittleEndian32(&bytes[4], wrapper.tag);
    PutLittleEndian32(&bytes[8], wrapper.dataResidue);
    bytes[12] = wrapper.status;
    return bytes;
}

// Checks the size but not the signature, tag or status value; BulkOnlyTransport judges those, as
// it knows which tag it expects.
std::optional<CommandStatusWrapper> DecodeCommandStatusWrapper(const std::uint8_t* bytes,
                                                               std::size_t size) {
    if (bytes == nullptr || size != kCommandStatusWrapperSize)
        return std::nullopt;
    CommandStatusWrapper wrapper;
    wrapper.signature = GetLittleEndian32(&bytes[0]);
    wrapper.tag = GetLittleEndian32(&bytes[4]);
    wrapper.dataResidue = GetLittleEndian32(&bytes[8]);
    wrapper.status = bytes[12];
    return wrapper;
}
