#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "IIDCPObject.h"
#include "IdcpFamily.h"

template <class Family, class Header>
class IdcpFamilyFrame;

// The 16 bytes after the protocol type of an IDBP or a TCPT message: version 2, command
// type 4, length 4, reserved 6. The setters refuse what the wire must not carry; Load reads
// through them.
template <class Family>
class IdcpMessageHeader : public virtual IIDCPObject {
public:
    using CommandType = typename Family::CommandType;
    static constexpr std::size_t RESERVED_LENGTH = 6;
    // The header's own bytes, counted in a message's length field with the body.
    static constexpr std::uint32_t LENGTH = 16;

    void Save(IArchiveSerializer& serializer) override;
    void Load(IArchiveDeserializer& deserializer) override;

    void SetLength(std::uint32_t length);
    void SetReserved(const std::vector<unsigned char>& reserved);
    std::uint32_t GetLength() const;
    const std::vector<unsigned char>& GetReserved() const;

protected:
    IdcpMessageHeader();
    IdcpMessageHeader(const IdcpMessageHeader& other);
    IdcpMessageHeader& operator=(const IdcpMessageHeader& other);

    void setVersion(std::uint16_t version);
    void setCommandType(std::uint32_t commandType);
    std::uint16_t version() const;
    CommandType commandType() const;

private:
    template <class, class>
    friend class IdcpFamilyFrame;

    std::uint16_t version_;
    CommandType commandType_;
    std::uint32_t length_;
    std::vector<unsigned char> reserved_;
};

extern template class IdcpMessageHeader<IdbpFamily>;
extern template class IdcpMessageHeader<TcptFamily>;
