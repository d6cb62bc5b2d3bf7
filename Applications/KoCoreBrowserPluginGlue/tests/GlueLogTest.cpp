/*
 * Compares the exact lines the glue writes to the log file for commands, controller reports, proxy
 * lookups, downloads and host texts. CapturedLog prepares the file, the test calls the glue, and
 * the glue is destroyed and Finalize called before the file is read, since queued lines could be
 * absent earlier. In the fixture glueLines does this tear-down, so its result ends with the
 * destructor and Finalize lines, and the glue cannot be used after it.
 */
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "KoCoreBrowserPluginGlueImp.h"
#include "support/FakeCoreController.h"
#include "support/RecordingGlueCallbacks.h"

namespace {

using CoreStatus = IKoCoreControllerCallback::CoreStatus;
using CoreError = IKoCoreControllerCallback::CoreError;
using Lines = std::vector<std::string>;

// The order of the members matters: log_ is built before glue_, so the preferences are in place
// when the glue first logs, and controller_ is set before the glue receives it.
class GlueLogging : public ::testing::Test {
protected:
    GlueLogging()
        : controller_(new FakeCoreController),
          glue_(new KoCoreBrowserPluginGlueImp(&callbacks_, controller_)) {}

    // Both accessors dereference glue_, which is null once glueLines has run.
    KoCoreBrowserPluginGlueImp& glue() { return *glue_; }
    IKoCoreControllerCallback& face() { return *glue_; }

    // The lines of the glue's own categories, once the glue is gone and Finalize has
    // written out the logger's queue.
    Lines glueLines() {
        // The glue goes first, so that its destructor's line is queued before Finalize writes the
        // queue out.
        glue_.reset();
        Finalize();
        Lines lines;
        for (const std::string& line : log_.Lines()) {
            // The spaces and the colon belong to the match: in "@   INFO@ Glue : Finalize" it
            // starts at the space before the category. Lines of other categories are dropped.
            if (line.find(" Glue : ") != std::string::npos ||
                line.find(" Plugin : ") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    RecordingGlueCallbacks callbacks_;
    FakeCoreController* controller_; // owned by the glue

private:
    CapturedLog log_;
    std::unique_ptr<KoCoreBrowserPluginGlueImp> glue_;
};

const std::string kDestroyed = "@   INFO@ Glue : Glue destructor called";
const std::string kFinalize = "@   INFO@ Glue : Finalize";

TEST_F(GlueLogging, EveryCommandIsLoggedByName) {
    glue().MethodCall("korvex_request_sequence_cancel", {});
    glue().MethodCall("no such command", {});
    // The command name is logged as text; used as a format string, its %s would ask for an
    // argument that is not there.
    glue().MethodCall("korvex_check_other_instance %s", {});

    EXPECT_EQ(glueLines(), (Lines{
                               "@   INFO@ Glue : [korvex_request_sequence_cancel] call",
                               "@   INFO@ Glue : [no such command] call",
                               "@   INFO@ Glue : [korvex_check_other_instance %s] call",
                               kDestroyed,
                               kFinalize,
                           }));
}

TEST_F(GlueLogging, ReportsAreLoggedAlsoWhenThePageDoesNotKnowThem) {
    face().OnCoreNotifyStatus(CoreStatus::CompleteDownload);
    // Status 7 and error 6 have no event, yet each leaves its line, so the log shows reports the
    // page never receives.
    face().OnCoreNotifyStatus(static_cast<CoreStatus>(7));
    face().OnCoreNotifyError(static_cast<CoreError>(6), -3);
    face().OnCoreNotifyError(CoreError::ErrorFromDevice, 0xC10C);
    face().OnCoreNotifyError(CoreError::UnknownError, INT_MIN);
    // The progress report is the one call here that adds no line to the expected list.
    face().OnCoreNotifyDownloadProgress(IKoCoreControllerCallback::CoreDLProgress(
        REST_LIKE_PROGRESS_STATUS_DOWNLOADING, "name", "text", 1, 2, 3));

    EXPECT_EQ(glueLines(),
              (Lines{
                  "@   INFO@ Glue : Accepted CoreStatus (0x5)",
                  "@   INFO@ Glue : Accepted CoreStatus (0x7)",
                  "@  ERROR@ Glue : Accepted CoreError (0x6) < DeviceResultCode:-3 >",
                  "@  ERROR@ Glue : Accepted CoreError (0x10000) < DeviceResultCode:49420 >",
                  "@  ERROR@ Glue : Accepted CoreError (0x0) < DeviceResultCode:-2147483648 >",
                  kDestroyed,
                  kFinalize,
              }));
    // Six reports less the unknown status and the unknown error leave four events, the progress
    // one among them.
    EXPECT_EQ(callbacks_.Events().size(), 4u);
}

TEST(GlueProxyLogging, TheLastLineSaysWhetherAProxyIsUsed) {
    struct Case {
        const char* proxyHost;
        unsigned int proxyPort;
        const char* way;
    };
    // A proxy counts as used only with both a host and a port other than 0; if either is missing
    // the way is "direct".
    for (const Case& c : {Case{"proxy.example", 3128, "proxy"}, Case{"proxy.example", 0, "direct"},
                          Case{"", 3128, "direct"}, Case{"", 0, "direct"}}) {
        SCOPED_TRACE(std::string(c.proxyHost) + ":" + std::to_string(c.proxyPort));
        // Made anew for each case, which empties the log folder, so the lines read below start
        // with this case's lookup.
        CapturedLog log;
        RecordingGlueCallbacks callbacks;
        callbacks.AnswerProxy(c.proxyHost, c.proxyPort);
        {
            KoCoreBrowserPluginGlueImp glue(&callbacks);
            std::string proxyHost;
            unsigned int proxyPort = 0;
            static_cast<IKoCoreControllerCallback&>(glue).ResolveHttpProxy("target.example", 443,
                                                                           proxyHost, proxyPort);
        }
        Finalize();

        const Lines lines = log.Lines();
        const std::string to = std::string("@   INFO@ Glue : Delegates ResolveHttpProxy to '") +
                               c.proxyHost + ":" + std::to_string(c.proxyPort) + "'";
        const Lines expected = {
            "@   INFO@ Glue : Delegates ResolveHttpProxy for 'target.example:443'",
            to,
            std::string("@   INFO@ Glue : Delegates ResolveHttpProxy --> ") + c.way,
        };
        // Only the first three lines are compared, as the tear-down adds more. The min keeps the
        // range inside a shorter log, which then shows up as a mismatch instead of a read past the
        // end.
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + std::min<std::size_t>(3, lines.size())),
                  expected);
    }
}

TEST_F(GlueLogging, DownloadsAreLoggedWithTheirOutcome) {
    XpSharedPtr<std::vector<unsigned char>> data(new std::vector<unsigned char>);
    // Sent before any answer is set, so the host refuses it; the second request gets its byte.
    face().GetHttpData("https://portal.example/refused", data);
    callbacks_.AnswerDownloads(std::vector<unsigned char>{'x'});
    face().GetHttpData("https://portal.example/task?a=%d", data);

    EXPECT_EQ(glueLines(),
              (Lines{
                  "@   INFO@ Glue : Delegates GetHttpData for 'https://portal.example/refused'",
                  "@   INFO@ Glue : Delegates GetHttpData --> failed",
                  "@   INFO@ Glue : Delegates GetHttpData for 'https://portal.example/task?a=%d'",
                  "@   INFO@ Glue : Delegates GetHttpData --> succeeded",
                  kDestroyed,
                  kFinalize,
              }));
}

TEST_F(GlueLogging, HostTextsAreLoggedUnchangedAtLevelsOneToThree) {
    // Levels 1, 2 and 3 become ERROR, WARN and INFO. The other four values leave no line at all,
    // so seven calls give three lines.
    for (int level : {-1, 0, 1, 2, 3, 4, 5}) {
        glue().Logging(level, "level " + std::to_string(level) + ": 100% %s%n");
    }

    EXPECT_EQ(glueLines(), (Lines{
                               "@  ERROR@ Plugin : level 1: 100% %s%n",
                               "@   WARN@ Plugin : level 2: 100% %s%n",
                               "@   INFO@ Plugin : level 3: 100% %s%n",
                               kDestroyed,
                               kFinalize,
                           }));
}

TEST_F(GlueLogging, EnvironmentAnswerLogsTheProcessMode) {
    // The glue owns the controller, but this pointer stays usable until glueLines destroys the
    // glue.
    controller_->environment.platformType = XpSystemInfo::platformVersion10AndLater;
    controller_->environment.kernelArchitecture = 2;
    glue().MethodCall("korvex_get_environment_information", {});

    const Lines lines = glueLines();
    // The four are the command's call line, the mode line, the destructor's and Finalize's. Fatal,
    // because the next check reads index 1.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "@   INFO@ Glue : Detected IE none protected mode");
}

} // namespace
