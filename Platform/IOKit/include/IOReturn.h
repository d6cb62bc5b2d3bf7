#pragma once

#include <cstdint>

// Result of every kernel-side call: 0 for success, otherwise one of the codes below.
using IOReturn = std::uint32_t;
using IOOptionBits = std::uint32_t;
using IOByteCount = std::uint64_t;

constexpr IOReturn kIOReturnSuccess = 0;
constexpr IOReturn kIOReturnError = 0xE00002BC;
constexpr IOReturn kIOReturnNoMemory = 0xE00002BD;
constexpr IOReturn kIOReturnBadArgument = 0xE00002C2;
constexpr IOReturn kIOReturnExclusiveAccess = 0xE00002C5;
constexpr IOReturn kIOReturnUnsupported = 0xE00002C7;
constexpr IOReturn kIOReturnNotOpen = 0xE00002CD;
constexpr IOReturn kIOReturnBusy = 0xE00002D5;
constexpr IOReturn kIOReturnNotReady = 0xE00002D8;
constexpr IOReturn kIOReturnNotAttached = 0xE00002D9;
