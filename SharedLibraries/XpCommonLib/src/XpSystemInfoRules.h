#pragma once

#include <cstdint>
#include <string>

#include "XpSystemInfo.h"

// Up to three leading decimal numbers of a version text separated by "." ("12", "22.04",
// "10.14.6"); the missing ones are 0.
void XpParseVersionNumbers(const std::string& version, int& major, int& minor, int& patch);
// The platform type of a major version: 4 above 9, else 3.
XpSystemInfo::platformType XpPlatformTypeOf(int major);
int XpKernelArchitectureOf(const std::string& machine);
std::uint32_t XpSaturatedMemorySize(std::uint64_t bytes);
