#pragma once

#include "IArchiveDeserializer.h"
#include "IArchiveSerializer.h"

// Appends to a byte vector that the caller owns and keeps alive.
class BinaryArchiveSerializerByte : public IArchiveSerializer {
public:
    explicit BinaryArchiveSerializerByte(std::vector<unsigned char>& target);

    void SetUint8(std::uint8_t value) override;
    void SetUint16(std::uint16_t value) override;
    void SetUint32(std::uint32_t value) override;
    void SetBytes(const std::vector<unsigned char>& bytes) override;
    void SetBytes(const unsigned char* bytes, std::size_t count) override;
    void Reserve(std::size_t count) override;

private:
    std::vector<unsigned char>& target_;
};

// Reads a byte vector that the caller owns and leaves unchanged while it is read.
class BinaryArchiveDeserializerByte : public IArchiveDeserializer {
public:
    explicit BinaryArchiveDeserializerByte(const std::vector<unsigned char>& source);

    std::uint8_t GetUint8() override;
    std::uint16_t GetUint16() override;
    std::uint32_t GetUint32() override;
    std::size_t GetBytes(unsigned char* dest, std::size_t count) override;
    std::size_t GetBytes(std::vector<unsigned char>& dest, std::size_t count) override;
    std::size_t GetRemainingSize() const override;

private:
    void throwIfAtEnd() const;

    const std::vector<unsigned char>& source_;
    std::vector<unsigned char>::const_iterator position_;
};
