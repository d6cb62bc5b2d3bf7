#pragma once

#include "XpString.h"

#include <cstdint>

// A REST-like version number: major version in the high byte, minor in the low byte
// (0x0100 is 1.0); its text is "REST/<major>.<minor>".
namespace RestLikeVersion {

std::uint16_t GetMajorVersion(std::uint16_t version);
std::uint16_t GetMinorVersion(std::uint16_t version);
XpStringT<char> GetStringForNumber(std::uint16_t version);
// 0 for a text that is no version.
std::uint16_t GetNumberForString(const XpStringT<char>& text);

} // namespace RestLikeVersion
