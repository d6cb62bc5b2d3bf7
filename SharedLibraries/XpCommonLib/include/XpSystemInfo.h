#pragma once

#include <cstdint>
#include <string>

#include "XpError.h"
#include "XpString.h"

// Static queries about the machine and the operating system.
class XpSystemInfo {
public:
    enum platformType : std::int32_t {
        platformOtherDesktop = 1,   // the other desktop platform; never produced here
        platformOtherDesktopNT = 2, // the same; never produced here
        platformBelowVersion10 = 3, // a major version below 10
        platformVersion10AndLater = 4,
    };

    enum kernelArchitecture : int {
        kernelArchitectureUnknown = 0,
        kernelArchitectureI386 = 1,
        kernelArchitectureX86_64 = 2,
    };

    // kXpErrMissingArgument (0x8004) when type, major or minor is null; patch may be null.
    // A version that cannot be read gives 0.0.0.
    static XpError GetPlatformInfo(platformType* type, int* major, int* minor, int* patch);
    // The operating system's product name; 0x8000 with the name unchanged when none was
    // obtained or it is not UTF-8.
    static XpError GetPlatformName(XpStringT<char>& name);
    // One of kernelArchitecture, from the machine name.
    static int GetKernelArchitecture();
    // Empties the name; there are no service packs here.
    static XpError GetServicePackNumberName(XpStringT<char>& name);
    static bool IsIeProtectedModeProcess();
    static std::uint32_t GetNumberOfProcessors();
    // The memory size in bytes, 0xFFFFFFFF for 4 GiB and more.
    static std::uint32_t GetTotalPhysicalBytes();
    // 0: not known here.
    static std::uint32_t GetAvailablePhysicalBytes();
    // Seconds since 1970-01-01 00:00 UTC.
    static std::int64_t GetCurrentTime();

private:
    // What the operating system tells; false when it told nothing.
    static bool readVersionText(std::string& version);
    static bool readProductName(std::string& name);
    static std::string readMachineName();
    static std::uint64_t readPhysicalMemoryBytes();
};
