#pragma once

#include <cstdint>

// Result code of the utility layer. 0 is success; the high byte names the family (0x80xx
// general, 0x81xx files and devices, 0x82xx threads and synchronisation, 0x84xx memory
// and initialisation, ...). The general and the memory codes are shared by every module
// and live here; the others are defined next to the operations that report them.
using XpError = std::uint32_t;

constexpr XpError kXpErrSuccess = 0;

// General failures (family 0x80xx).
constexpr XpError kXpErrGeneric = 0x8000;         // no more telling code applies
constexpr XpError kXpErrStopped = 0x8002;         // stopped while waiting
constexpr XpError kXpErrInvalidData = 0x8003;     // encoding or parsing failed
constexpr XpError kXpErrMissingArgument = 0x8004; // a required argument is null
constexpr XpError kXpErrQueueFull = 0x8008;

// Memory and initialisation (family 0x84xx).
constexpr XpError kXpErrOutOfMemory = 0x8401; // also: nothing could be made
constexpr XpError kXpErrNotInitialized = 0x8402;
