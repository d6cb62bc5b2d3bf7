#include <gtest/gtest.h>

#include <algorithm>

#include "UsbIpServer.h"
#include "support/RoadFixture.h"

// Sequences that stop before the camera's task: a task address that fails, no camera, two
// cameras, a task server that never answers.
namespace {

using namespace std::chrono_literals;
using namespace PageMessages;

class SequenceConditionsTest : public RoadFixture {};

TEST_F(SequenceConditionsTest, ATaskAddressThatFailsEndsInAnErrorBeforeTheCamera) {
    Publish();
    StartCameras();
    const PageRecord record = Play(Plan(portal_.Url("/no-such-task")));

    EXPECT_EQ(record.outcome, PageOutcome::Failed);
    EXPECT_EQ(EventNames(record), std::vector<std::string>{"korvex_ev_unknown_error"});
    ASSERT_FALSE(record.events.empty());
    EXPECT_EQ(record.events.back().value("device_result_code", ""), "0");
    EXPECT_EQ(cameras_->Trace().find("ptp-command"), std::string::npos)
        << "the camera was not touched";
}

TEST_F(SequenceConditionsTest, WithoutACameraThePageIsAskedUntilItGivesUp) {
    Publish();
    Simulator::UsbIpServer emptyBus;
    std::string error;
    ASSERT_TRUE(emptyBus.Start("127.0.0.1", 0, error)) << error;
    usbIp_ = "127.0.0.1:" + std::to_string(emptyBus.Port());
    PagePlan plan = Plan(site_.taskUrl);
    plan.confirmations = 1;
    const PageRecord record = Play(plan);

    EXPECT_EQ(record.outcome, PageOutcome::Cancelled);
    const std::vector<std::string> expected = {"korvex_ev_detect_none_device",
                                               "korvex_ev_detect_none_device", kCancelledEvent};
    EXPECT_EQ(EventNames(record), expected);
}

TEST_F(SequenceConditionsTest, TwoCamerasAreReportedAsSeveral) {
    Publish();
    StartCameras({"--camera", "KX00000001", "--camera", "KX00000002"});
    const PageRecord record = Play(Plan(site_.taskUrl));

    EXPECT_EQ(record.outcome, PageOutcome::Cancelled);
    const std::vector<std::string> expected = {"korvex_ev_detect_multi_devices", kCancelledEvent};
    EXPECT_EQ(EventNames(record), expected);
    EXPECT_EQ(cameras_->Trace().find("mode-switch"), std::string::npos);
}

// Reads the handler's frames until a result of the command arrives, within the limit; every
// event on the way is kept.
std::optional<nlohmann::json> AwaitResult(HandlerConnection& handler, const std::string& page,
                                          const std::string& command,
                                          std::vector<nlohmann::json>& events) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < giveUp) {
        handler.Send(MessageFrame(page, kGetResult));
        nlohmann::json frame;
        while (handler.Receive(20ms, frame) == HandlerConnection::Received::Frame) {
            const Answer answer = ReadAnswer(frame);
            if (answer.kind == Answer::Kind::Event) {
                events.push_back(answer.body);
            } else if (answer.kind == Answer::Kind::Result &&
                       answer.body.value("cmd", "") == command) {
                return answer.body;
            }
        }
    }
    return std::nullopt;
}

// The library's worker waits for a task server that never answers: the host's main thread
// must go on answering, and the sequence must wait rather than fail.
TEST_F(SequenceConditionsTest, TheHostAnswersWhileTheLibraryWaitsForASilentTaskServer) {
    Publish();
    const std::unique_ptr<HandlerConnection> handler = Connect();
    ASSERT_TRUE(handler->Send(MessageFrame("1", kGetAppVersion)));
    std::vector<nlohmann::json> events;
    ASSERT_TRUE(
        handler->Send(CommandFrame("1", kSequenceStart, {{"trigger_url", site_.stalledTaskUrl}})));
    const std::optional<nlohmann::json> started =
        AwaitResult(*handler, "1", kSequenceStart, events);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->value("korvex_result", ""), "success");

    ASSERT_TRUE(handler->Send(CommandFrame("1", kGetEnvironmentInformation)));
    const std::optional<nlohmann::json> environment =
        AwaitResult(*handler, "1", kGetEnvironmentInformation, events);
    ASSERT_TRUE(environment) << "the host's main thread is held";
    EXPECT_EQ(environment->value("korvex_result", ""), "success");
    EXPECT_TRUE(events.empty()) << events.front().dump();
    const std::vector<std::string> requests = portal_.Requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "GET /stalled-task"), requests.end());

    // The page that holds the core leaves: the host quits though the download still waits.
    ASSERT_TRUE(handler->Send(MessageFrame("1", kGetAppVersion)));
}

} // namespace
