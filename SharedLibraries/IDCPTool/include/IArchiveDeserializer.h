#pragma once

#include <boost/noncopyable.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the big-endian byte form of IDCP objects. Reading past the end throws
// std::out_of_range; the byte forms stop at the end instead of failing part-way.
class IArchiveDeserializer : private boost::noncopyable {
public:
    virtual ~IArchiveDeserializer() = default;

    virtual std::uint8_t GetUint8() = 0;
    virtual std::uint16_t GetUint16() = 0;
    virtual std::uint32_t GetUint32() = 0;
    // Copies up to count bytes and zero-fills the rest of dest; returns the bytes copied.
    virtual std::size_t GetBytes(unsigned char* dest, std::size_t count) = 0;
    // Replaces dest with up to count bytes; dest never grows beyond the bytes left.
    virtual std::size_t GetBytes(std::vector<unsigned char>& dest, std::size_t count) = 0;
    // Lets a reader size a field by what the message still holds rather than by a
    // length taken from the wire.
    virtual std::size_t GetRemainingSize() const = 0;
};
