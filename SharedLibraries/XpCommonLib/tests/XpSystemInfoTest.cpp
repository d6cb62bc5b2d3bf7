/*
 * Checks the rules behind the system information with fixed inputs first, then the live queries on
 * the running machine. Live answers differ between machines, so those tests work out the expected
 * value from the same os-release data or uname call and pass it through the rule functions that
 * the fixed cases cover. Refused calls are also checked for leaving their outputs alone.
 */
#include "XpSystemInfo.h"

#include <sys/utsname.h>

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "XpOsRelease_Linux.h"
#include "XpSystemInfoRules.h"

namespace {

TEST(XpSystemInfoTest, VersionTextGivesThreeNumbersAndTheType) {
    struct Case {
        const char* text;
        int major, minor, patch;
        XpSystemInfo::platformType type;
    };
    // A missing part counts as 0, a fourth part is dropped, and a part without digits ends the
    // parse: "12.x.5" gives 12, 0, 0 and not 12, 0, 5. Text behind a number, as in "4-rc1", is
    // ignored, and a number too large for int stays at the int maximum.
    const Case cases[] = {
        {"12", 12, 0, 0, XpSystemInfo::platformVersion10AndLater},
        {"10.14.6", 10, 14, 6, XpSystemInfo::platformVersion10AndLater},
        {"9.2.2", 9, 2, 2, XpSystemInfo::platformBelowVersion10},
        {"22.04", 22, 4, 0, XpSystemInfo::platformVersion10AndLater},
        {"3.18.4-rc1", 3, 18, 4, XpSystemInfo::platformBelowVersion10},
        {"1.2.3.4", 1, 2, 3, XpSystemInfo::platformBelowVersion10},
        {"12.x.5", 12, 0, 0, XpSystemInfo::platformVersion10AndLater},
        {"rolling", 0, 0, 0, XpSystemInfo::platformBelowVersion10},
        {"", 0, 0, 0, XpSystemInfo::platformBelowVersion10},
        {"99999999999", std::numeric_limits<int>::max(), 0, 0,
         XpSystemInfo::platformVersion10AndLater},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from -1 shows that the parser writes all three outputs, for empty text too.
        int major = -1, minor = -1, patch = -1;
        XpParseVersionNumbers(c.text, major, minor, patch);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        EXPECT_EQ(patch, c.patch);
        EXPECT_EQ(XpPlatformTypeOf(major), c.type);
    }
}

TEST(XpSystemInfoTest, OnlyTwoMachineNamesHaveAnArchitecture) {
    EXPECT_EQ(XpKernelArchitectureOf("x86_64"), XpSystemInfo::kernelArchitectureX86_64);
    EXPECT_EQ(XpKernelArchitectureOf("i386"), XpSystemInfo::kernelArchitectureI386);
    // The match is exact and minds the case: "X86_64" and "i686" stay unknown next to the two
    // accepted names.
    for (const char* machine : {"arm64", "aarch64", "i686", "X86_64", ""}) {
        EXPECT_EQ(XpKernelArchitectureOf(machine), XpSystemInfo::kernelArchitectureUnknown)
            << machine;
    }
}

TEST(XpSystemInfoTest, MemorySizeSaturatesAt32Bits) {
    EXPECT_EQ(XpSaturatedMemorySize(0), 0u);
    EXPECT_EQ(XpSaturatedMemorySize(0xFFFFFFFFull), 0xFFFFFFFFu);
    EXPECT_EQ(XpSaturatedMemorySize(0x100000000ull), 0xFFFFFFFFu) << "4 GiB does not wrap to 0";
    // The low 32 bits of this value are 5, so a plain cut would give 5 instead of the maximum.
    EXPECT_EQ(XpSaturatedMemorySize(0x1000000000ull + 5), 0xFFFFFFFFu);
    EXPECT_EQ(XpSaturatedMemorySize(std::numeric_limits<std::uint64_t>::max()), 0xFFFFFFFFu);
    EXPECT_GT(XpSystemInfo::GetTotalPhysicalBytes(), 0u);
}

TEST(XpSystemInfoTest, PlatformInfoNeedsTypeMajorAndMinor) {
    XpSystemInfo::platformType type = XpSystemInfo::platformOtherDesktop;
    int major = -1, minor = -1, patch = -1;
    EXPECT_EQ(XpSystemInfo::GetPlatformInfo(nullptr, &major, &minor, &patch), 0x8004u);
    EXPECT_EQ(XpSystemInfo::GetPlatformInfo(&type, nullptr, &minor, &patch), 0x8004u);
    EXPECT_EQ(XpSystemInfo::GetPlatformInfo(&type, &major, nullptr, &patch), 0x8004u);
    EXPECT_EQ(type, XpSystemInfo::platformOtherDesktop);
    EXPECT_EQ(major, -1);
    EXPECT_EQ(minor, -1);
    EXPECT_EQ(patch, -1);

    // The patch output is the optional one: null is accepted here, and the other outputs are still
    // filled.
    ASSERT_EQ(XpSystemInfo::GetPlatformInfo(&type, &major, &minor, nullptr), 0u);
    // The zeros stand when os-release is unreadable or has no VERSION_ID, and the call must
    // succeed even then.
    int expectedMajor = 0, expectedMinor = 0, expectedPatch = 0;
    const auto release = XpReadOsRelease();
    if (release && release->count("VERSION_ID") != 0) {
        XpParseVersionNumbers(release->at("VERSION_ID"), expectedMajor, expectedMinor,
                              expectedPatch);
    }
    EXPECT_EQ(major, expectedMajor);
    EXPECT_EQ(minor, expectedMinor);
    EXPECT_EQ(type, XpPlatformTypeOf(expectedMajor));
    ASSERT_EQ(XpSystemInfo::GetPlatformInfo(&type, &major, &minor, &patch), 0u);
    EXPECT_EQ(patch, expectedPatch);
}

TEST(XpSystemInfoTest, SystemDescribesItself) {
    XpStringT<char> name("unchanged");
    const auto release = XpReadOsRelease();
    if (release) {
        ASSERT_EQ(XpSystemInfo::GetPlatformName(name), 0u);
        // A release without a NAME entry falls back to "Linux"; without any release data the call
        // fails and the caller's text stays.
        EXPECT_EQ(name, release->count("NAME") != 0 ? release->at("NAME").c_str() : "Linux");
    } else {
        EXPECT_EQ(XpSystemInfo::GetPlatformName(name), 0x8000u);
        EXPECT_EQ(name, "unchanged");
    }

    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(XpSystemInfo::GetKernelArchitecture(), XpKernelArchitectureOf(system.machine));

    // A filled string shows that the call clears it, not just that it leaves an empty one empty.
    XpStringT<char> servicePack("SP1");
    EXPECT_EQ(XpSystemInfo::GetServicePackNumberName(servicePack), 0u);
    EXPECT_TRUE(servicePack.IsEmpty());
    EXPECT_FALSE(XpSystemInfo::IsIeProtectedModeProcess());
    EXPECT_GE(XpSystemInfo::GetNumberOfProcessors(), 1u);
    EXPECT_EQ(XpSystemInfo::GetAvailablePhysicalBytes(), 0u);
}

} // namespace
