/*
 * Turns raw facts about the system into the values callers get: version numbers, platform type,
 * product name, architecture and memory size. The read functions fetch the raw text or number,
 * while the free functions here do the parsing and clamping without touching the system. Output
 * pointers are checked before anything is written.
 */
#include "XpSystemInfo.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>

#include "XpError.h"
#include "XpSystemInfoRules.h"

void XpParseVersionNumbers(const std::string& version, int& major, int& minor, int& patch) {
    int* numbers[] = {&major, &minor, &patch};
    std::size_t position = 0;
    for (int* number : numbers) {
        *number = 0;
        // A part that does not start with a digit ends the parse, so the numbers after it stay 0:
        // "12.x.5" gives 12, 0, 0, and "22.04" gives 22, 4, 0.
        if (position < version.size() &&
            std::isdigit(static_cast<unsigned char>(version[position]))) {
            long long value = 0;
            while (position < version.size() &&
                   std::isdigit(static_cast<unsigned char>(version[position]))) {
                // Clamping after each digit keeps the value at or below the int maximum, so the
                // next multiplication by 10 still fits in long long however many digits follow.
                value = std::min<long long>(value * 10 + (version[position++] - '0'),
                                            std::numeric_limits<int>::max());
            }
            *number = static_cast<int>(value);
        } else {
            position = version.size();
        }
        if (position < version.size() && version[position] == '.') {
            ++position;
        } else {
            position = version.size();
        }
    }
}

XpSystemInfo::platformType XpPlatformTypeOf(int major) {
    return major > 9 ? XpSystemInfo::platformVersion10AndLater
                     : XpSystemInfo::platformBelowVersion10;
}

int XpKernelArchitectureOf(const std::string& machine) {
    if (machine == "i386") {
        return XpSystemInfo::kernelArchitectureI386;
    }
    if (machine == "x86_64") {
        return XpSystemInfo::kernelArchitectureX86_64;
    }
    return XpSystemInfo::kernelArchitectureUnknown;
}

std::uint32_t XpSaturatedMemorySize(std::uint64_t bytes) {
    // A plain cast would wrap: 8589934592 bytes (8 GiB) would become 0, where this gives
    // 4294967295.
    return bytes > std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(bytes);
}

XpError XpSystemInfo::GetPlatformInfo(platformType* type, int* major, int* minor, int* patch) {
    if (type == nullptr || major == nullptr || minor == nullptr) {
        return kXpErrMissingArgument;
    }
    std::string version;
    // The result is not checked: if the text stays empty, all three numbers are 0, the type is the
    // one below version 10, and the call still succeeds.
    readVersionText(version);
    int patchNumber = 0;
    XpParseVersionNumbers(version, *major, *minor, patchNumber);
    if (patch != nullptr) {
        *patch = patchNumber;
    }
    *type = XpPlatformTypeOf(*major);
    return kXpErrSuccess;
}

XpError XpSystemInfo::GetPlatformName(XpStringT<char>& name) {
    std::string text;
    if (!readProductName(text)) {
        return kXpErrGeneric;
    }
    XpStringT<char> decoded(text);
    // The conversion gives an empty string for invalid text, so a mismatch in emptiness reveals
    // the failure. A name that was empty to begin with passes.
    if (decoded.IsEmpty() != text.empty()) {
        return kXpErrGeneric; // not UTF-8
    }
    decoded.Replace("\n", "");
    // Assigned only at the end, so a failed call leaves the caller's name as it was.
    name = decoded;
    return kXpErrSuccess;
}

int XpSystemInfo::GetKernelArchitecture() {
    return XpKernelArchitectureOf(readMachineName());
}

XpError XpSystemInfo::GetServicePackNumberName(XpStringT<char>& name) {
    name = "";
    return kXpErrSuccess;
}

bool XpSystemInfo::IsIeProtectedModeProcess() {
    return false;
}

std::uint32_t XpSystemInfo::GetTotalPhysicalBytes() {
    return XpSaturatedMemorySize(readPhysicalMemoryBytes());
}

std::uint32_t XpSystemInfo::GetAvailablePhysicalBytes() {
    return 0;
}

std::int64_t XpSystemInfo::GetCurrentTime() {
    return static_cast<std::int64_t>(std::time(nullptr));
}
