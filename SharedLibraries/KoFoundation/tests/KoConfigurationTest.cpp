/*
 * Checks what KoConfiguration reports for a given preference text. Each row of a table pairs JSON
 * preferences with the expected log settings, address and camera values; one parameterized test
 * writes the text into a sandbox, fetches the singleton and compares its getters with the row.
 * Separate tests cover the built-in address, the device connection lock name and the system path.
 * The sandbox has to exist before the singleton is fetched, and preferences have to be written
 * before that too.
 */
#include "KoConfiguration.h"

#include "KoPreferencesSandbox.h"
#include "KoRegexMatch.h"
#include "KoSingleton.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string Text(const XpStringT<char>& text) {
    return std::string(text.GetBuffer(), text.Length());
}

// Converts to standard strings so that gtest can compare the lists and print them when they
// differ.
std::vector<std::string> Texts(const std::vector<XpStringT<char>>& texts) {
    std::vector<std::string> result;
    for (const XpStringT<char>& text : texts) {
        result.push_back(Text(text));
    }
    return result;
}

// The address when the preferences name none, as the build configured it.
std::string BuiltInAddress() {
    // Nothing is written into this sandbox, so the address cannot come from a preference. The
    // sandbox ends with the function, before the caller sets up its own.
    KoPreferencesSandbox sandbox;
    return Text(KoSingleton<KoConfiguration>::GetInstance()->GetVidPidInfoListURL());
}

struct Camera {
    uint32_t pollingInterval, pollingTimeout, recvCount, recvWait, sendCount, sendWait;
};
// In field order: polling every 100 with timeout 10, 5 receive retries with wait 200, 5 send
// retries with wait 500.
const Camera kCameraDefaults = {100, 10, 5, 200, 5, 500};

// One row: the preference text going in and the values the getters must report. The two pointers
// that may be null have different meanings, given beside them.
struct SettingsCase {
    const char* name;
    const char* preferences; // null: no preference file at all
    int level;
    bool toFile;
    bool toConsole;
    std::vector<std::string> ignored;
    const char* address; // null: the built-in address
    Camera camera;
};

// gtest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class KoConfigurationTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(KoConfigurationTest, GettersReportTheStoredPreferences) {
    const SettingsCase& c = GetParam();
    // Read before the test's own sandbox is created, so that the two sandboxes do not overlap and
    // the address is not affected by the row's preferences.
    const std::string builtIn = BuiltInAddress();
    KoPreferencesSandbox sandbox;
    if (c.preferences != nullptr) {
        sandbox.WritePreferences(c.preferences);
    }
    // Fetched only after the preferences are in place, so that loading can see them.
    const KoConfiguration* settings = KoSingleton<KoConfiguration>::GetInstance();

    EXPECT_EQ(c.level, settings->GetFacilityLevel());
    EXPECT_EQ(c.toFile, settings->IsEnabledLogToFile());
    EXPECT_EQ(c.toConsole, settings->IsEnabledLogToConsole());
    EXPECT_EQ(c.ignored, Texts(settings->GetLogIgnoredCategories()));
    // Rows without an address compare against the value read above, which keeps the table
    // independent of the host the build was configured with.
    EXPECT_EQ(c.address != nullptr ? std::string(c.address) : builtIn,
              Text(settings->GetVidPidInfoListURL()));

    // Starts at zero, a value that no row expects, so a getter that returns 0 but leaves a field
    // unset fails the comparison.
    Camera camera{};
    EXPECT_EQ(0, settings->GetMtpPollingParam(camera.pollingInterval, camera.pollingTimeout));
    EXPECT_EQ(0, settings->GetMtpRecvRetryParam(camera.recvCount, camera.recvWait));
    EXPECT_EQ(0, settings->GetMtpSendRetryParam(camera.sendCount, camera.sendWait));
    EXPECT_EQ(c.camera.pollingInterval, camera.pollingInterval);
    EXPECT_EQ(c.camera.pollingTimeout, camera.pollingTimeout);
    EXPECT_EQ(c.camera.recvCount, camera.recvCount);
    EXPECT_EQ(c.camera.recvWait, camera.recvWait);
    EXPECT_EQ(c.camera.sendCount, camera.sendCount);
    EXPECT_EQ(c.camera.sendWait, camera.sendWait);
}

// The six values differ from each other and from the defaults, so a swapped or ignored key shows
// up.
const char kAllCameraValues[] = R"({
    "MtpPollingIntervalTime": 250, "MtpPollingTimeoutTime": 20,
    "MtpRecieveRetryCount": 7, "MtpRecieveWaitTime": 300,
    "MtpSendRetryCount": 8, "MtpSendWaitTime": 900})";

// Levels 7 and -1 fall outside 0 to 4 and read as 0. A value of the wrong JSON type counts as
// missing: "4" is no level, 1 is no switch, and 42 is no address. In contrast, -1 as a wait time
// is accepted and wraps to 0xFFFFFFFF in the unsigned field.
const SettingsCase kSettingsCases[] = {
    {"NoPreferenceFile", nullptr, 0, false, false, {}, nullptr, kCameraDefaults},
    {"EmptyPreferences", "{}", 0, false, false, {}, nullptr, kCameraDefaults},
    {"LevelSevenReadsAsNone",
     R"({"LogFacilityLevel": 7})",
     0,
     false,
     false,
     {},
     nullptr,
     kCameraDefaults},
    {"LevelMinusOneReadsAsNone",
     R"({"LogFacilityLevel": -1})",
     0,
     false,
     false,
     {},
     nullptr,
     kCameraDefaults},
    {"LevelFour", R"({"LogFacilityLevel": 4})", 4, false, false, {}, nullptr, kCameraDefaults},
    {"LevelOne", R"({"LogFacilityLevel": 1})", 1, false, false, {}, nullptr, kCameraDefaults},
    {"LevelAsTextIsMissing",
     R"({"LogFacilityLevel": "4"})",
     0,
     false,
     false,
     {},
     nullptr,
     kCameraDefaults},
    {"BothSwitchesOn",
     R"({"LogFacilityLevel": 3, "EnabledLogToFile": true, "EnabledLogToConsole": true})",
     3,
     true,
     true,
     {},
     nullptr,
     kCameraDefaults},
    {"SwitchAsNumberIsMissing",
     R"({"LogFacilityLevel": 3, "EnabledLogToFile": 1})",
     3,
     false,
     false,
     {},
     nullptr,
     kCameraDefaults},
    {"IgnoredCategories",
     R"({"LogIgnoredCategories": ["Network", "MTP"]})",
     0,
     false,
     false,
     {"Network", "MTP"},
     nullptr,
     kCameraDefaults},
    {"StoredAddress",
     R"({"SupportedDevicesInfoURL": "https://mirror.example.test/ids.json"})",
     0,
     false,
     false,
     {},
     "https://mirror.example.test/ids.json",
     kCameraDefaults},
    {"EmptyAddressGivesBuiltIn",
     R"({"SupportedDevicesInfoURL": ""})",
     0,
     false,
     false,
     {},
     nullptr,
     kCameraDefaults},
    {"NumericAddressGivesBuiltIn",
     R"({"SupportedDevicesInfoURL": 42})",
     0,
     false,
     false,
     {},
     nullptr,
     kCameraDefaults},
    {"CameraValues", kAllCameraValues, 0, false, false, {}, nullptr, {250, 20, 7, 300, 8, 900}},
    // Taken as read into unsigned fields, without a range check.
    {"NegativeCameraValue",
     R"({"MtpSendWaitTime": -1})",
     0,
     false,
     false,
     {},
     nullptr,
     {100, 10, 5, 200, 5, 0xFFFFFFFF}},
    // A number among the ignored categories fails the whole load: logging off, built-in
    // address, camera values left at their defaults.
    {"NumberAmongIgnoredCategoriesFailsTheLoad",
     R"({"LogIgnoredCategories": ["Core", 7], "LogFacilityLevel": 4, "EnabledLogToFile": true,
         "EnabledLogToConsole": true, "SupportedDevicesInfoURL": "https://mirror.example.test/ids.json",
         "MtpSendRetryCount": 9})",
     0,
     false,
     false,
     {},
     nullptr,
     kCameraDefaults},
};

INSTANTIATE_TEST_SUITE_P(Preferences, KoConfigurationTest, ::testing::ValuesIn(kSettingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return info.param.name;
                         });

TEST(KoConfigurationBuiltInTest, BuiltInAddressIsTheDeviceListOnThePortal) {
    // The host is left open because the build configures it; the scheme and path are fixed.
    EXPECT_TRUE(KoRegexMatch(BuiltInAddress(), R"(https://[^/]+/portal/pcapp/pidlist\.json)"))
        << BuiltInAddress();
}

TEST(KoConfigurationBuiltInTest, DeviceConnectionLockName) {
    KoPreferencesSandbox sandbox;
    EXPECT_EQ("/var/tmp/VexaDownloaderDeviceConnectionMutex",
              Text(KoSingleton<KoConfiguration>::GetInstance()
                       ->GetDeviceConnectionForVexaDownloaderMutexName()));
}

TEST(KoConfigurationBuiltInTest, SystemPathIsReplaced) {
    KoPreferencesSandbox sandbox;
    KoConfiguration* settings = KoSingleton<KoConfiguration>::GetInstance();
    // The value is empty until it is set, so a path left over from an earlier instance would show
    // here.
    EXPECT_EQ("", Text(settings->GetSystemPath()));
    settings->SetSystemPath("/opt/vexa");
    EXPECT_EQ("/opt/vexa", Text(settings->GetSystemPath()));
}

} // namespace
