#pragma once

#include "IIDCPObject.h"
#include "IdcpCommandTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The 16 bytes after the protocol type of a TCPT message: version 2, command type 4,
// length 4, reserved 6. The setters refuse what the wire must not carry; Load reads
// through them.
class TcptMessageHeader : public virtual IIDCPObject {
public:
    static constexpr std::size_t RESERVED_LENGTH = 6;
    static constexpr std::uint16_t SUPPORTED_TCPT_VERSION = 1;

    TcptMessageHeader();
    TcptMessageHeader(const TcptMessageHeader& other);
    TcptMessageHeader& operator=(const TcptMessageHeader& other);

    void Save(IArchiveSerializer& serializer) override;
    void Load(IArchiveDeserializer& deserializer) override;

    void SetTcptVersion(std::uint16_t version);
    void SetTcptCommandType(std::uint32_t commandType);
    void SetLength(std::uint32_t length);
    void SetReserved(const std::vector<unsigned char>& reserved);

    std::uint16_t GetTcptVersion() const;
    TcptCommandType GetTcptCommandType() const;
    std::uint32_t GetLength() const;
    const std::vector<unsigned char>& GetReserved() const;

private:
    std::uint16_t version;
    TcptCommandType commandType;
    std::uint32_t length;
    std::vector<unsigned char> reserved;
};
