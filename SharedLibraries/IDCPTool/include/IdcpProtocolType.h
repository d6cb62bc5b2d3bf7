#pragma once

#include "IIDCPObject.h"
#include "IdcpProtocol.h"

#include <cstddef>
#include <cstdint>

// The protocol-type part that opens every IDCP message (16 bits on the wire).
class IdcpProtocolType : public virtual IIDCPObject {
public:
    static constexpr std::size_t LENGTH = 2;

    IdcpProtocolType();
    explicit IdcpProtocolType(ProtocolType protocolType);

    void Save(IArchiveSerializer& serializer) override;
    // Refuses a type of 3 or more with IDCP::UnknownProtocolException, field unchanged.
    void Load(IArchiveDeserializer& deserializer) override;

    // Refuses a type of 3 or more with IDCP::UnknownProtocolException, field invalid.
    void SetProtocolType(std::uint16_t protocolType);
    ProtocolType GetProtocolType() const;

private:
    ProtocolType protocolType_;
};
