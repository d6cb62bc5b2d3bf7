#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/LoopbackPeer.h"
#include "support/RunningController.h"
#include "support/TaskCameraBus.h"

namespace {

using CoreError = IKoCoreControllerCallback::CoreError;
using CoreStatus = IKoCoreControllerCallback::CoreStatus;
using ErrorReport = RecordingCoreCallback::ErrorReport;
using Strings = std::vector<std::string>;
using ::testing::Contains;
using ::testing::ElementsAre;

constexpr std::uint64_t kMiB = 1024 * 1024;
// The protocol type, TCPT header and connection fields before a SendData's bytes.
constexpr std::uint32_t kSendDataHeader = 26;

// The last two things on the wire: the host's Bye, then the end of the session.
bool EndsWithByeAndClose(const Strings& wire) {
    return wire.size() >= 2 && wire[wire.size() - 2] == "Bye" && wire.back() == "close";
}

long IndexOf(const Strings& wire, const std::string& text, bool last = false) {
    const auto found = last ? std::find(wire.rbegin(), wire.rend(), text).base() - 1
                            : std::find(wire.begin(), wire.end(), text);
    return found >= wire.begin() && found < wire.end() ? found - wire.begin() : -1;
}

// No host: the controller with the real camera request controller, the simulated camera in
// application mode running the task, and a loopback HTTP server as the camera's internet.
class TunnelEndToEndTest : public ::testing::Test {
protected:
    void Start(const std::string& steps) {
        core.Start(TaskCameraBus::Task(steps), SimulatedCameraBus::kDeviceList);
    }
    // The host relays the task's first report once it runs the task as well.
    bool TaskRunning() {
        return TaskCameraBus::Eventually([this] { return !core.host.Progress().empty(); });
    }
    bool ByeAndClose() {
        return TaskCameraBus::Eventually([this] { return EndsWithByeAndClose(world.Wire()); });
    }

    TaskCameraBus world;
    RunningController core;
};

TEST_F(TunnelEndToEndTest, ThirtyTwoMebibytesDownAndOneUpArriveIntactThenCompletionByeAndClose) {
    world.Plug();
    Start(world.Fetch("/photo.jpg", 32 * kMiB) + world.Upload("/upload", kMiB));

    ASSERT_TRUE(core.host.WaitForStatuses(1));
    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::CompleteDownload}, core.host.Statuses());
    EXPECT_TRUE(core.host.Errors().empty());
    EXPECT_THAT(world.TaskLines(), Contains("task step fetch passed 33554432 bytes"));
    EXPECT_THAT(world.TaskLines(), Contains("task step upload passed 1048576 bytes"));
    ASSERT_EQ(1u, world.Internet().Uploads().size());
    EXPECT_EQ(kMiB, world.Internet().Uploads()[0].size);
    EXPECT_TRUE(world.Internet().Uploads()[0].matchesUploadPattern);

    // The camera reported each tenth of each transfer; every report reached the host.
    std::vector<std::pair<int, int>> relayed;
    for (const auto& progress : core.host.Progress()) {
        relayed.emplace_back(progress.status, progress.percent);
    }
    std::vector<std::pair<int, int>> sent;
    for (const int status : {0, 2}) {
        for (int percent = 0; percent <= 100; percent += 10) {
            sent.emplace_back(status, percent);
        }
    }
    EXPECT_EQ(sent, relayed);
    ASSERT_TRUE(ByeAndClose());

    // The host hands on what has arrived in pieces up to its 512 KiB buffer, not in the
    // 64 KiB steps of a composed read: each piece costs a message and the pause after it.
    std::uint32_t largest = 0;
    for (const Simulator::TraceEntry& entry : world.Bus().Trace().Entries("idcp-from-host")) {
        largest = std::max(largest, entry.length);
    }
    EXPECT_GT(largest, 64u * 1024u + kSendDataHeader);
}

TEST_F(TunnelEndToEndTest, ACompleteWithACodeReportsTheCameraErrorWithItsCode) {
    world.Plug();
    Start("progress processing 50\ncomplete 503\n");

    ASSERT_TRUE(core.host.WaitForErrors(1));
    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::ErrorFromDevice, 503}}), core.host.Errors());
    EXPECT_TRUE(core.host.Statuses().empty());
    ASSERT_TRUE(ByeAndClose());
}

TEST_F(TunnelEndToEndTest, ACancelAnsweredTenTenZeroSendsThreeCancelTasks) {
    Simulator::TaskRunnerScript script;
    script.cancelTaskAnswers = {10, 10};
    world.Plug(script);
    Start("progress downloading 0\nwait 60000\n");
    ASSERT_TRUE(TaskRunning());

    core.Cancel();

    ASSERT_TRUE(core.host.WaitForStatuses(1));
    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::FinishToCancelSuccessfully},
              core.host.Statuses());
    ASSERT_TRUE(ByeAndClose());
    const Strings wire = world.Wire();
    EXPECT_EQ(3, std::count(wire.begin(), wire.end(), "CancelTask"));
    EXPECT_FALSE(world.Runner().TaskRunning());
}

TEST_F(TunnelEndToEndTest, AConnectToARefusedPortGivesTheCameraNotifyOneOneBeforeTheBye) {
    RefusingPort refusing;
    world.Plug();
    Start("fetch 127.0.0.1 " + std::to_string(refusing.Port()) + " /f 1 " + std::string(64, '0') +
          "\n");

    ASSERT_TRUE(core.host.WaitForErrors(1));
    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::NetworkConnectionError, 0}}),
              core.host.Errors());
    ASSERT_TRUE(ByeAndClose());
    const Strings wire = world.Wire();
    const long notify = IndexOf(wire, "Notify id=1 status=1 reason=1");
    ASSERT_NE(-1, notify);
    EXPECT_LT(notify, IndexOf(wire, "Bye", true));
}

TEST_F(TunnelEndToEndTest, UnpluggingTheCameraMidTaskIsAUsbErrorAndTheSequenceIsOver) {
    world.Plug();
    Start("progress downloading 0\nwait 60000\n");
    ASSERT_TRUE(TaskRunning());

    world.Camera().Unplug();

    ASSERT_TRUE(core.host.WaitForErrors(1));
    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::UsbConnectionError, 0}}), core.host.Errors());
    EXPECT_FALSE(world.Runner().TaskRunning());
    // Idling again: a cancel there only reports the cancelled status.
    core.Cancel();
    ASSERT_TRUE(core.host.WaitForStatuses(1));
    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::FinishToCancelSuccessfully},
              core.host.Statuses());
}

// The camera's connection stays open at a server that never answers, until the sequence
// leaves the running task.
TEST(TunnelEndToEnd, LeavingTheRunningTaskClosesItsConnections) {
    for (const bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "cancelled" : "unplugged");
        TaskCameraBus camera;
        RunningController controller;
        LoopbackListener silent;
        camera.Plug();
        controller.Start(TaskCameraBus::Task("fetch 127.0.0.1 " + std::to_string(silent.Port()) +
                                             " /f 1 " + std::string(64, '0') + "\n"),
                         SimulatedCameraBus::kDeviceList);
        LoopbackSocket server = silent.Accept();
        ASSERT_TRUE(server.IsOpen());
        std::string request;
        ASSERT_TRUE(server.ReadUntil("\r\n\r\n", request));

        if (byCancel) {
            controller.Cancel();
        } else {
            camera.Camera().Unplug();
        }

        std::string rest;
        EXPECT_TRUE(server.ReadUntilClosed(rest));
        EXPECT_TRUE(rest.empty());
    }
}

} // namespace
