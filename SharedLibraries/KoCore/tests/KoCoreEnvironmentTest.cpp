/*
 * Checks how GatherEnvironmentInformation fills an environment record from replaceable system
 * queries. Tests start from a set of answers that all succeed, replace one of them and compare the
 * record with the values it held before the call. Three outcomes are told apart: a full copy, an
 * untouched record with the failing step's code, and zeroed numbers with success when the
 * architecture is unknown.
 */
#include <gtest/gtest.h>

#include "KoCoreEnvironment.h"

namespace {

using Info = IKoCoreController::CoreEnvironmentInformation;

// A system whose every answer a test can change.
KoEnvironmentSources machineWith(int architecture) {
    KoEnvironmentSources sources;
    // Major, minor and patch differ from one another (12, 4, 1), so a mix-up between these fields
    // would show.
    sources.getPlatformInfo = [](XpSystemInfo::platformType* type, int* major, int* minor,
                                 int* patch) {
        *type = static_cast<XpSystemInfo::platformType>(4);
        *major = 12;
        *minor = 4;
        *patch = 1;
        return kXpErrSuccess;
    };
    sources.getPlatformName = [](XpStringT<char>& name) {
        name = "Debian GNU/Linux";
        return kXpErrSuccess;
    };
    // Captured by value, because the function is called after machineWith has returned.
    sources.getKernelArchitecture = [architecture] { return architecture; };
    sources.getServicePackNumberName = [](XpStringT<char>& name) {
        name = "";
        return kXpErrSuccess;
    };
    // Succeeds without adding to the list, which stands for a system where no component is
    // missing.
    sources.checkCapabilities = [](std::list<RequiredComponent>&) { return kXpErrSuccess; };
    return sources;
}

// A record already in use. Its values differ from those that machineWith(2) delivers, so a field
// that was written can be told from one left alone.
Info earlierRecord() {
    Info info;
    info.platformName = "earlier";
    info.majorVersion = 99;
    info.kernelArchitecture = 1;
    return info;
}

TEST(KoCoreEnvironmentTest, EveryFactIsCopiedWhenAllStepsSucceed) {
    Info info = earlierRecord();
    KoEnvironmentSources sources = machineWith(2);
    // A missing component is a finding and not a failure: the step succeeds and the entry ends up
    // in the record.
    sources.checkCapabilities = [](std::list<RequiredComponent>& missing) {
        missing.push_back(RequiredComponent{0});
        return kXpErrSuccess;
    };

    ASSERT_EQ(kXpErrSuccess, GatherEnvironmentInformation(sources, info));

    EXPECT_EQ(4, static_cast<int>(info.platformType));
    EXPECT_EQ(XpStringT<char>("Debian GNU/Linux"), info.platformName);
    EXPECT_EQ(12, info.majorVersion);
    EXPECT_EQ(4, info.minorVersion);
    EXPECT_EQ(1, info.patchVersion);
    EXPECT_EQ(2, info.kernelArchitecture);
    EXPECT_TRUE(info.servicePackName.IsEmpty());
    EXPECT_EQ(1u, info.requiredComponents.size());
}

TEST(KoCoreEnvironmentTest, TheFirstFailingStepsCodeLeavesTheRecordAsItWas) {
    // One row per step that can fail. The architecture query has no row because it returns a plain
    // number and signals trouble by 0. The lambdas capture nothing, so they convert to the plain
    // function pointer.
    struct Failure {
        const char* step;
        void (*breakStep)(KoEnvironmentSources&);
    };
    const Failure failures[] = {
        {"platform info",
         [](KoEnvironmentSources& s) {
             s.getPlatformInfo = [](XpSystemInfo::platformType*, int*, int*, int*) {
                 return XpError(0x8004);
             };
         }},
        {"platform name",
         [](KoEnvironmentSources& s) {
             s.getPlatformName = [](XpStringT<char>&) { return XpError(0x8004); };
         }},
        {"service pack",
         [](KoEnvironmentSources& s) {
             s.getServicePackNumberName = [](XpStringT<char>&) { return XpError(0x8004); };
         }},
        {"capabilities",
         [](KoEnvironmentSources& s) {
             s.checkCapabilities = [](std::list<RequiredComponent>&) { return XpError(0x8004); };
         }},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.step);
        // Built anew for each row, so exactly one step is broken at a time.
        KoEnvironmentSources sources = machineWith(2);
        failure.breakStep(sources);
        Info info = earlierRecord();

        EXPECT_EQ(XpError(0x8004), GatherEnvironmentInformation(sources, info));

        // Facts from the steps that worked must not leak into the record: with the capabilities
        // broken, for instance, majorVersion stays 99 and does not become 12.
        EXPECT_EQ(XpStringT<char>("earlier"), info.platformName);
        EXPECT_EQ(99, info.majorVersion);
        EXPECT_EQ(1, info.kernelArchitecture);
    }
}

TEST(KoCoreEnvironmentTest, AnUnknownArchitectureZeroesTheNumbers) {
    Info info = earlierRecord();

    // Success although the facts are unusable, so a caller has to look at kernelArchitecture as
    // well as the result. The 12.4.1 from the source is discarded and the earlier 99 becomes 0.
    EXPECT_EQ(kXpErrSuccess, GatherEnvironmentInformation(machineWith(0), info));

    EXPECT_EQ(0, static_cast<int>(info.platformType));
    EXPECT_EQ(0, info.majorVersion);
    EXPECT_EQ(0, info.minorVersion);
    EXPECT_EQ(0, info.patchVersion);
    EXPECT_EQ(0, info.kernelArchitecture);
    EXPECT_EQ(XpStringT<char>("earlier"), info.platformName) << "the texts stay as they were";
}

TEST(KoCoreEnvironmentTest, AFreshRecordHoldsZerosAndEmptyTexts) {
    // Written without braces: value-initialization could zero the numbers by itself, while this
    // form shows what the type's own initialization gives.
    const Info info;
    EXPECT_EQ(0, static_cast<int>(info.platformType));
    EXPECT_EQ(0, info.majorVersion);
    EXPECT_EQ(0, info.kernelArchitecture);
    EXPECT_TRUE(info.platformName.IsEmpty());
    EXPECT_TRUE(info.requiredComponents.empty());
}

} // namespace
