#pragma once

#include <cstdint>

#include "IArchiveDeserializer.h"
#include "IArchiveSerializer.h"
#include "IIDCPObject.h"
#include "IdcpFamily.h"
#include "IdcpProtocolType.h"

// What an IDBP or a TCPT command keeps around its body: the protocol type, the header and
// whether the header was read from the wire.
template <class Family, class Header>
class IdcpFamilyFrame {
public:
    IdcpFamilyFrame();
    explicit IdcpFamilyFrame(const Header& receivedHeader);

    // Fills the header first unless it was read from the wire (the one version, the
    // command's type and length, zero reserved bytes) and makes room for the whole message,
    // then writes the protocol type, the header and the body.
    void Save(IArchiveSerializer& serializer, std::uint32_t commandType,
              std::uint32_t commandLength, IIDCPObject& body);
    // Reads only the body when the header came from the wire; otherwise the protocol type
    // and the header first, which must name the command's type.
    void Load(IArchiveDeserializer& deserializer, std::uint32_t commandType, IIDCPObject& body);
    ProtocolType GetProtocolType() const;

    // Ignored, with a warning, once the header was read from the wire.
    void SetVersion(std::uint16_t version);
    std::uint16_t GetVersion() const;

private:
    IdcpProtocolType protocolType_;
    Header header_;
    bool headerLoaded_;
};
