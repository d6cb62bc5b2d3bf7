#pragma once

#include <cstdint>

// The three protocols of the IDCP family; the first 16 bits of every message.
enum ProtocolType : std::int32_t {
    PROTOCOL_TYPE_IDBP = 0,
    PROTOCOL_TYPE_TCPT = 1,
    PROTOCOL_TYPE_REST_LIKE = 2,
    PROTOCOL_TYPE_INVALID = 32767,
};

// The IDCP version the controller builds its command factory with.
inline constexpr char CURRENT_IDCP_PROTOCOL_VERSION[] = "1.0";
