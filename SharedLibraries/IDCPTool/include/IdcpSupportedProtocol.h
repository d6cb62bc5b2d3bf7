#pragma once

#include "IdcpProtocol.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

// Entry tags of the supported-protocol list that the two Hello messages carry.
inline constexpr unsigned char TCP_TUNNELLING_PROTOCOL_TYPE_VALUE[4] = {'T', 'C', 'P', 'T'};
inline constexpr unsigned char REST_LIKE_PROTOCOL_TYPE_VALUE[4] = {'R', 'E', 'S', 'T'};

// The (protocol, version) pairs of a Hello, ordered by protocol and then by version, so
// TCPT entries come before REST entries on the wire. Each entry: 4-byte tag, 2-byte version.
class IdcpSupportedProtocol {
public:
    static constexpr std::size_t ENTRY_LENGTH = 6;
    static constexpr std::size_t MINIMUM_PROTOCOLS = 2;

    void AddSupportedProtocol(ProtocolType protocolType, std::uint16_t version);
    // The REST-like protocol matches on its major version alone.
    bool IsSupportedProtocol(ProtocolType protocolType, std::uint16_t version) const;
    std::size_t GetNumberOfSupportedProtocols() const;

    // The entry bytes; refuses fewer than two pairs, skips pairs it has no tag for.
    std::vector<unsigned char> Generate() const;
    // Replaces the list with the entries read; the announced count is only compared.
    void Parse(const std::vector<unsigned char>& entries, std::uint32_t announcedCount);

private:
    std::set<std::pair<ProtocolType, std::uint16_t>> protocols_;
};
