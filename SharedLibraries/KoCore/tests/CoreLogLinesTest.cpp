/*
 * Takes a controller through one short life and checks that the expected lines turn up in the log.
 * The expectations are a fixed list of requests and states plus lines about the system, which are
 * built from the same XpSystemInfo queries at run time because they differ between machines. The
 * log is read after the controller is deleted, since deletion writes lines of its own.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "KoCoreController.h"
#include "XpSystemInfo.h"
#include "support/FakeMtpController.h"
#include "support/RecordingCoreCallback.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Adds the level and category that stand before the text, so a line logged at another level does
// not match.
std::string info(const std::string& text) {
    return "@   INFO@ Core : " + text;
}

// The format must take an int and then a string, in that order. Text beyond 127 characters is cut
// off, and snprintf still ends it with a zero.
std::string printed(const char* format, int first, const char* second) {
    char text[128];
    std::snprintf(text, sizeof text, format, first, second);
    return text;
}

// The lines the Booting state writes about the system, when it can read every fact.
std::vector<std::string> environmentLines() {
    XpSystemInfo::platformType type = XpSystemInfo::platformType();
    int major = 0;
    int minor = 0;
    int patch = 0;
    XpStringT<char> name;
    XpStringT<char> servicePack;
    // One unreadable fact, or architecture 0, gives an empty list. The test then expects no system
    // lines instead of guessing which of them were written.
    if (XpSystemInfo::GetPlatformInfo(&type, &major, &minor, &patch) != kXpErrSuccess ||
        XpSystemInfo::GetPlatformName(name) != kXpErrSuccess ||
        XpSystemInfo::GetServicePackNumberName(servicePack) != kXpErrSuccess ||
        XpSystemInfo::GetKernelArchitecture() == 0) {
        return {};
    }
    const int architecture = XpSystemInfo::GetKernelArchitecture();
    // The number is printed with a name behind it: 4 becomes "4 (Mac)", 1 and 2 become "(Win)",
    // anything else "(Unknown)".
    const int platform = static_cast<int>(type);
    char version[64];
    std::snprintf(version, sizeof version, "platform_version    : %d.%d.%d", major, minor, patch);
    return {
        info(printed("platform_type       : %d%s", platform,
                     platform == 4                      ? " (Mac)"
                     : (platform == 1 || platform == 2) ? " (Win)"
                                                        : " (Unknown)")),
        info("platform_name       : " + std::string(static_cast<const char*>(name))),
        info(version),
        info("service_pack_number : " + std::string(static_cast<const char*>(servicePack))),
        info(printed("kern_architecture   : %d%s", architecture,
                     architecture == 1   ? " (arch_i386)"
                     : architecture == 2 ? " (arch_x86_64)"
                                         : " (Unknown)")),
    };
}

// One short life of the controller: every request of the owner, a start whose task
// cannot be downloaded, and the end.
TEST(CoreLogLinesTest, TheControllerLogsWhatItIsAskedAndWhatItDoes) {
    CapturedLog log;
    // The host and the camera factory are declared before the controller is created and stay alive
    // until after it is deleted, as it is given both.
    RecordingCoreCallback host;
    FakeMtpControllerFactory cameras;
    KoCoreController* controller = KoCoreController::Create(&host, cameras);
    controller->RequestDownload("https://portal.example/task");
    controller->RequestRetryForDeviceBusy();
    controller->ConfirmedDeviceConnection();
    controller->ConfirmedExclusiveApplications();
    controller->RequestCancel();
    bool otherInstance = true;
    controller->CheckOtherInstance(&otherInstance);
    // Must come before the log is read: "Enter DeleteInstance" and "Leave DeleteInstance" are
    // written during this call.
    IKoCoreController::DeleteInstance(controller);

    // Listed roughly in the order of events, but each line is searched for on its own, so neither
    // the order nor additional lines matter.
    std::vector<std::string> expected = {
        info("state(Booting)"),
        info("Boot Succeeded"),
        info("state(Idling)"),
        info("Download Requested"),
        info("CheckOtherInstance"),
        info("HandleCheckOtherInstance"),
        info("Create MTPController"),
        "@  ERROR@ Core : GetHttpData failed",
        info("state(ErrorHandling)"),
        info("Delete MTPController"),
        info("Requested Retry For Device Busy Notified"),
        info("Confirmed Device Connection Notified"),
        info("Confirmed Exclusive Application Notified"),
        info("Cancel Requested"),
        info("Enter DeleteInstance"),
        info("Leave DeleteInstance"),
    };
    for (const std::string& line : environmentLines()) {
        expected.push_back(line);
    }
    const std::vector<std::string> lines = log.Lines();
    for (const std::string& line : expected) {
        EXPECT_THAT(lines, Contains(HasSubstr(line)));
    }
}

} // namespace
