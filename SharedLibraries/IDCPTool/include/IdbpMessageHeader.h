#pragma once

#include "IIDCPObject.h"
#include "IdcpCommandTypes.h"

#include <cstdint>
#include <vector>

// The 16 bytes after the protocol type: version 2, command type 4, length 4, reserved 6.
// The setters refuse what the wire must not carry; Load reads through them.
class IdbpMessageHeader : public virtual IIDCPObject {
public:
    static constexpr std::size_t RESERVED_LENGTH = 6;

    IdbpMessageHeader();
    IdbpMessageHeader(const IdbpMessageHeader& other);
    IdbpMessageHeader& operator=(const IdbpMessageHeader& other);

    void Save(IArchiveSerializer& serializer) override;
    void Load(IArchiveDeserializer& deserializer) override;

    void SetIdbpVersion(std::uint16_t version);
    void SetIdbpCommandType(std::uint32_t commandType);
    void SetLength(std::uint32_t length);
    void SetReserved(const std::vector<unsigned char>& reserved);

    std::uint16_t GetIdbpVersion() const;
    IdbpCommandType GetIdbpCommandType() const;
    std::uint32_t GetLength() const;
    const std::vector<unsigned char>& GetReserved() const;

private:
    std::uint16_t version;
    IdbpCommandType commandType;
    std::uint32_t length;
    std::vector<unsigned char> reserved;
};
