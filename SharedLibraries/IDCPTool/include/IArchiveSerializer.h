#pragma once

#include <boost/noncopyable.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes the big-endian byte form of IDCP objects; every operation appends.
class IArchiveSerializer : private boost::noncopyable {
public:
    virtual ~IArchiveSerializer() = default;

    virtual void SetUint8(std::uint8_t value) = 0;
    virtual void SetUint16(std::uint16_t value) = 0;
    virtual void SetUint32(std::uint32_t value) = 0;
    virtual void SetBytes(const std::vector<unsigned char>& bytes) = 0;
    virtual void SetBytes(const unsigned char* bytes, std::size_t count) = 0;
    // Makes room for count more bytes at once, so that a large message does not grow its
    // target step by step; writes nothing.
    virtual void Reserve(std::size_t count) = 0;
};
