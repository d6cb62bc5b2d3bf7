#pragma once

#include <cstdint>

// Result code of the utility layer. 0 is success; each family of operations keeps its own
// range (0x81xx files, 0x82xx threads and synchronisation, ...) and defines its codes
// next to the operations that report them.
using XpError = std::uint32_t;

constexpr XpError kXpErrSuccess = 0;
