/*
 * Checks how an environment record becomes the page's answer. Each test starts from one sample
 * record, changes the fields it is about, and sends it through the real command with a fake
 * controller, so the table lookup, the failure handling and the key translation are all exercised
 * together.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KoCoreBrowserPluginGlueImp.h"
#include "support/FakeCoreController.h"
#include "support/RecordingGlueCallbacks.h"

namespace {

using StringMap = std::map<std::string, std::string>;
using Environment = IKoCoreController::CoreEnvironmentInformation;

// What this platform reports: a 64-bit system of version 12 with nothing missing.
Environment thisPlatform() {
    // The service pack name and the component list are left as the record's own defaults, which
    // the first test expects to give empty texts.
    Environment info;
    info.platformType = XpSystemInfo::platformVersion10AndLater;
    info.platformName = "Debian GNU/Linux";
    info.majorVersion = 12;
    info.minorVersion = 4;
    info.patchVersion = 0;
    // The one value that answers "arch_x86_64".
    info.kernelArchitecture = 2;
    return info;
}

// Each call builds its own glue and controller. The record and the result code must be set before
// the command runs; the glue then deletes the controller on return, and the answer is a copy that
// outlives both.
StringMap answerFor(const Environment& info, XpError controllerResult = 0) {
    RecordingGlueCallbacks callbacks;
    FakeCoreController* controller = new FakeCoreController;
    controller->environment = info;
    controller->result = controllerResult;
    KoCoreBrowserPluginGlueImp glue(&callbacks, controller);
    return glue.MethodCall("korvex_get_environment_information", {});
}

// Compares the whole map, so a new or missing key fails here. The process mode is not part of the
// record: its value depends on what XpSystemInfo says of the test process.
TEST(GlueEnvironment, ThisPlatformAnswersEveryKey) {
    EXPECT_EQ(answerFor(thisPlatform()), (StringMap{
                                             {"korvex_result", "success"},
                                             {"platform_type", "Mac"},
                                             {"platform_name", "Debian GNU/Linux"},
                                             {"platform_version", "12.4.0"},
                                             {"kern_architecture", "arch_x86_64"},
                                             {"service_pack_number", ""},
                                             {"required_components", ""},
                                             {"process_mode", "mode_none_protected"},
                                         }));
}

TEST(GlueEnvironment, PlatformTypes) {
    // Plain numbers instead of the enumerators, so a change of their values is noticed as well.
    const std::vector<std::pair<int, const char*>> known = {{1, "Win"}, {2, "Win"}, {4, "Mac"}};
    for (const auto& [type, name] : known) {
        Environment info = thisPlatform();
        info.platformType = static_cast<XpSystemInfo::platformType>(type);
        EXPECT_EQ(answerFor(info).at("platform_type"), name) << type;
    }
    for (int type : {0, 3, 5, -1}) {
        Environment info = thisPlatform();
        info.platformType = static_cast<XpSystemInfo::platformType>(type);
        // The answer holds the error word alone: a refused type must not leave a half-filled set
        // of keys.
        EXPECT_EQ(answerFor(info), (StringMap{{"korvex_result", "err_unknown"}})) << type;
    }
}

TEST(GlueEnvironment, KernelArchitectures) {
    // Only 2 is special; 0 and the unlisted 7 fall back to "arch_i386" instead of failing the
    // command.
    const std::vector<std::pair<int, const char*>> cases = {
        {2, "arch_x86_64"}, {1, "arch_i386"}, {0, "arch_i386"}, {7, "arch_i386"}};
    for (const auto& [architecture, name] : cases) {
        Environment info = thisPlatform();
        info.kernelArchitecture = architecture;
        EXPECT_EQ(answerFor(info).at("kern_architecture"), name) << architecture;
    }
}

TEST(GlueEnvironment, RequiredComponentsAreJoinedWithCommas) {
    // The comma depends on position, not on whether a name was written. For 1, 1 the first
    // component adds nothing and the second only its comma, which gives ",".
    const std::vector<std::pair<std::vector<unsigned int>, const char*>> cases = {
        {{}, ""}, {{0}, "wmf"}, {{1}, ""}, {{0, 1, 0}, "wmf,,wmf"}, {{1, 1}, ","}};
    for (const auto& [types, joined] : cases) {
        Environment info = thisPlatform();
        for (unsigned int type : types) {
            RequiredComponent component;
            component.componentType = type;
            info.requiredComponents.push_back(component);
        }
        EXPECT_EQ(answerFor(info).at("required_components"), joined) << types.size();
    }
}

TEST(GlueEnvironment, TextsAndVersionPassUnchanged) {
    Environment info = thisPlatform();
    // The percent sign and the quotes show that the text is neither used as a format nor escaped
    // on its way to the answer.
    info.platformName = "Name with % and \"quotes\"";
    info.servicePackName = "SP 1";
    info.majorVersion = 10;
    info.minorVersion = 15;
    info.patchVersion = 7;
    const StringMap answer = answerFor(info);
    EXPECT_EQ(answer.at("platform_name"), "Name with % and \"quotes\"");
    EXPECT_EQ(answer.at("service_pack_number"), "SP 1");
    // Three different numbers, so parts in the wrong order would show.
    EXPECT_EQ(answer.at("platform_version"), "10.15.7");
}

// The record is complete here, so the missing keys can only come from the controller's code, which
// ends the command before the translation.
TEST(GlueEnvironment, FailureOfTheControllerAddsNoKey) {
    EXPECT_EQ(answerFor(thisPlatform(), 0x8000), (StringMap{{"korvex_result", "err_unknown"}}));
}

} // namespace
