#pragma once

#include <cstdint>
#include <vector>

// Command containers and the ObjectInfo of an outgoing IDCP message, as the device access
// layer builds them, for the tests and the benchmark of the stand-in.
std::vector<std::uint8_t> PtpCommand(std::uint16_t operation,
                                     const std::vector<std::uint32_t>& parameters = {});
std::vector<std::uint8_t> MessageObjectInfo(std::uint32_t length);
