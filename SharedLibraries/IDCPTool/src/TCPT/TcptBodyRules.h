#pragma once

#include "IdcpCommandTypes.h"

#include <cstddef>
#include <cstdint>

// The refusals that several TCPT bodies share; each caller logs its own line first.
namespace TcptBodyRules {

[[noreturn]] void ThrowIdIsZero(TcptCommandType commandType);
[[noreturn]] void ThrowLengthMismatch(const char* commandName, std::size_t actualLength,
                                      std::uint32_t lengthField);

} // namespace TcptBodyRules
