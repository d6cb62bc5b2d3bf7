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
};
