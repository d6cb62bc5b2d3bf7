/*
 * Plays the page through a real handler and judges the result from several sides: the page's
 * record, the camera's trace and the uploads that reached the portal. A test publishes the site
 * first and starts the cameras next, because the plan needs the task's address and a handler gets
 * the bus address when it is started. Three tests call Play; the last one spawns the player
 * program instead and reads its output and exit status.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "SpawnedProgram.h"
#include "support/RoadFixture.h"

// The camera's task on the whole road: the download and upload through the tunnel, a cancel
// while it runs, a second page while the first holds the camera, and the demo's program.
namespace {

using namespace std::chrono_literals;
using namespace PageMessages;

class WholeRoadTest : public RoadFixture {};

TEST_F(WholeRoadTest, TheCameraDownloadsAndUploadsThroughTheWholeRoad) {
    Publish();
    StartCameras();
    const PageRecord record = Play(Plan(site_.taskUrl));

    EXPECT_EQ(record.outcome, PageOutcome::Completed) << record.endedBy;
    // EventNames leaves progress out, so this also shows that no prompt and no error came on the
    // way.
    EXPECT_EQ(EventNames(record), std::vector<std::string>{kCompleteEvent});
    const std::map<std::string, int> peaks = ProgressPeaks(record);
    // A status that was never reported shows as -1, apart from a real 0 percent, and `at` is not
    // called for a missing key, where it would throw.
    EXPECT_EQ(peaks.count("downloading") ? peaks.at("downloading") : -1, 100);
    EXPECT_EQ(peaks.count("uploading") ? peaks.at("uploading") : -1, 100);
    EXPECT_TRUE(HasResult(record, {{"cmd", kSequenceStart}, {"korvex_result", "success"}}));
    EXPECT_TRUE(HasResult(
        record, {{"cmd", kCheckOtherInstance}, {"check_other_instance_result", "absence"}}));

    const std::string trace = cameras_->Trace();
    EXPECT_NE(trace.find("mode-switch"), std::string::npos) << "the camera started in MTP mode";
    // For a blob of 524288 bytes the text sought is "task step fetch passed 524288 bytes".
    EXPECT_NE(trace.find("task step fetch passed " + std::to_string(site_.blobSize) + " bytes"),
              std::string::npos);
    const std::vector<PortalSim::Upload> uploads = portal_.Uploads();
    // Fatal, because the lines below read the first upload.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0].complete);
    EXPECT_EQ(uploads[0].sha256, site_.uploadSha256);
}

TEST_F(WholeRoadTest, ACancelWhileTheTaskRunsStopsTheCamerasTask) {
    PortalSim::SiteOptions options = SmallSite();
    // Holds the task between download and upload for 30 s, so that the cancel falls in that gap.
    // It stays below the play limit of 60 s.
    options.processingMs = 30000;
    Publish(options);
    StartCameras();
    PagePlan plan = Plan(site_.taskUrl);
    plan.cancelAtStatus = "processing_on_the_dod_client";
    const PageRecord record = Play(plan);

    EXPECT_EQ(record.outcome, PageOutcome::Cancelled) << record.endedBy;
    EXPECT_EQ(EventNames(record), std::vector<std::string>{kCancelledEvent});
    const std::map<std::string, int> peaks = ProgressPeaks(record);
    EXPECT_EQ(peaks.count("downloading") ? peaks.at("downloading") : -1, 100);
    EXPECT_EQ(peaks.count("processing_on_the_dod_client"), 1u) << "cancelled while processing";
    EXPECT_TRUE(portal_.Uploads().empty()) << "the task did not go on to its upload";
}

TEST_F(WholeRoadTest, ASecondPageIsToldThatTheFirstHoldsTheCamera) {
    // Long enough that the first page still holds the core when the host reads the second
    // page's requests.
    PortalSim::SiteOptions options = SmallSite();
    options.processingMs = 1500;
    Publish(options);
    StartCameras();
    // Opened before the first page plays and kept until the test ends, so its requests need no
    // start of their own in the middle of the download.
    const std::unique_ptr<HandlerConnection> secondPage = Connect();
    bool asked = false;
    // The second page asks while the first one's download runs and does not poll, so that
    // every row reaches the first page.
    const PageRecord record = Play(Plan(site_.taskUrl), [&](const nlohmann::json& event) {
        // Progress comes many times; the flag lets the second page ask just once.
        if (!asked && event.value("event", "") == kProgressEvent) {
            asked = true;
            secondPage->Send(CommandFrame("2", kCheckOtherInstance));
            secondPage->Send(CommandFrame("2", kSequenceStart, {{"trigger_url", site_.taskUrl}}));
        }
    });

    EXPECT_EQ(record.outcome, PageOutcome::Completed) << record.endedBy;
    EXPECT_TRUE(asked);
    // The second page's answers are looked for in the first page's record, since only that page
    // polls. Its own answers to the same two commands are there too, and HasResult is content with
    // one match among them.
    EXPECT_TRUE(HasResult(
        record, {{"cmd", kSequenceStart}, {"korvex_result", "err_not_primary_instance"}}));
    EXPECT_TRUE(HasResult(
        record, {{"cmd", kCheckOtherInstance}, {"check_other_instance_result", "existence"}}));
    EXPECT_EQ(portal_.Uploads().size(), 1u) << "one download, the first page's";
}

// The demo's own program, as the demo runs it: the page player is the browser.
TEST_F(WholeRoadTest, ThePlayerProgramEndsWithTheClosingLineAndItsStatus) {
    Publish();
    StartCameras();
    SpawnOptions options;
    // Points the program, and what it starts, at this test's container and camera bus.
    options.environment = Environment();
    options.pipeOutput = true;
    options.errorFile = scratch_ / "player-stderr.txt";
    SpawnedProgram player(
        {KORVEX_PAGE_PLAYER, "--task-url", site_.taskUrl, "--poll-ms", "20", "--timeout-s", "60"},
        options);
    ASSERT_TRUE(player.Started());
    std::string output;
    char buffer[4096];
    ssize_t n = 0;
    // Reads to the end of the output before waiting for the exit: a program whose pipe is full
    // would block in its write and never end.
    while ((n = read(player.OutputDescriptor(), buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    // Kept with the road, so that TearDown shows it if the test fails.
    road_ << output;
    const std::optional<int> status = player.WaitForExit(std::chrono::milliseconds(kPlayLimit));
    ASSERT_TRUE(status);
    // This is a raw wait status. WEXITSTATUS means something only after WIFEXITED, since a program
    // ended by a signal has no exit code.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    // The leading newline ties the text to the start of a line.
    EXPECT_NE(output.find("\nend: completed (korvex_ev_complete_download): "), std::string::npos)
        << output;
    EXPECT_NE(output.find("uploading     [##############################] 100%"), std::string::npos)
        << output;
}

} // namespace
