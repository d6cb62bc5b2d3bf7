/*
 * Turns integers and byte runs into a flat byte vector and back, high byte first in both
 * directions. The serializer only appends to its target. The deserializer walks one position
 * forward through its source, so reads must follow the order of the writes. That position is an
 * iterator into the caller's vector, which must outlive the deserializer and stay unchanged while
 * it reads.
 */
#include "BinaryArchiverByte.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

std::string CreateReasonStringByExceedToEndOfData(std::size_t offset, std::size_t size) {
    return "Cannot exceeding the end of data. (offset=" + std::to_string(offset) +
           ", size=" + std::to_string(size) + ")";
}

} // namespace

BinaryArchiveSerializerByte::BinaryArchiveSerializerByte(std::vector<unsigned char>& target)
    : target_(target) {}

void BinaryArchiveSerializerByte::SetUint8(std::uint8_t value) {
    target_.push_back(value);
}

void BinaryArchiveSerializerByte::SetUint16(std::uint16_t value) {
    target_.push_back(static_cast<unsigned char>(value >> 8));
    target_.push_back(static_cast<unsigned char>(value));
}

void BinaryArchiveSerializerByte::SetUint32(std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        target_.push_back(static_cast<unsigned char>(value >> shift));
}

// Writes no count, so the reader has to learn the size elsewhere, for instance from a length field
// written earlier.
void BinaryArchiveSerializerByte::SetBytes(const std::vector<unsigned char>& bytes) {
    target_.insert(target_.end(), bytes.begin(), bytes.end());
}

void BinaryArchiveSerializerByte::SetBytes(const unsigned char* bytes, std::size_t count) {
    if (count != 0)
        target_.insert(target_.end(), bytes, bytes + count);
}

void BinaryArchiveSerializerByte::Reserve(std::size_t count) {
    // vector::reserve takes a total capacity, so the bytes already written are added to the count
    // still to come.
    target_.reserve(target_.size() + count);
}

BinaryArchiveDeserializerByte::BinaryArchiveDeserializerByte(
    const std::vector<unsigned char>& source)
    : source_(source), position_(source.begin()) {}

void BinaryArchiveDeserializerByte::throwIfAtEnd() const {
    if (position_ == source_.end())
        throw std::out_of_range(CreateReasonStringByExceedToEndOfData(
            static_cast<std::size_t>(position_ - source_.begin()), source_.size()));
}

std::uint8_t BinaryArchiveDeserializerByte::GetUint8() {
    throwIfAtEnd();
    return *position_++;
}

std::uint16_t BinaryArchiveDeserializerByte::GetUint16() {
    std::uint16_t value = GetUint8();
    // Bytes 0x12, 0x34 give 0x1234. A value cut off after its first byte throws with that byte
    // already consumed.
    value = static_cast<std::uint16_t>((value << 8) | GetUint8());
    return value;
}

std::uint32_t BinaryArchiveDeserializerByte::GetUint32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | GetUint8();
    return value;
}

// A short read is no error: with 3 bytes left and a count of 5, dest gets 3 bytes and 2 zeros, and
// 3 is returned. It throws only if nothing is left and count is not 0. A null dest skips the
// bytes.
std::size_t BinaryArchiveDeserializerByte::GetBytes(unsigned char* dest, std::size_t count) {
    if (count == 0)
        return 0;
    throwIfAtEnd();
    const std::size_t n = std::min(count, GetRemainingSize());
    if (dest != nullptr) {
        std::copy_n(position_, n, dest);
        std::memset(dest + n, 0, count - n);
    }
    position_ += static_cast<std::ptrdiff_t>(n);
    return n;
}

std::size_t BinaryArchiveDeserializerByte::GetBytes(std::vector<unsigned char>& dest,
                                                    std::size_t count) {
    if (count == 0) {
        dest.clear();
        return 0;
    }
    throwIfAtEnd();
    const std::size_t n = std::min(count, GetRemainingSize());
    // Unlike the pointer overload, this sizes dest to the bytes really read, without zero padding.
    dest.assign(position_, position_ + static_cast<std::ptrdiff_t>(n));
    position_ += static_cast<std::ptrdiff_t>(n);
    return n;
}

std::size_t BinaryArchiveDeserializerByte::GetRemainingSize() const {
    return static_cast<std::size_t>(source_.end() - position_);
}
