/*
 * Runs simulated camera tasks from start to end and checks what the host sees and what the log
 * records. The fixture's Open joins a TaskRunner to a TunnelHost and completes the greeting.
 * RunToComplete then sends a task, whose fetch and upload steps travel through the host's tunnels
 * to a loopback HTTP server, and returns the code of the Complete message. Other tests script the
 * answers to start and cancel requests or end a session early, and the last one puts the runner
 * behind a SimulatedCamera instead.
 */
#include "TaskRunner.h"
#include "BinaryArchiverByte.h"
#include "IdcpCommandCreator.h"
#include "SimulatedCamera.h"
#include "TunnelHost.h"
#include "TunnelHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Simulator::TaskRunner;
using Simulator::TaskRunnerScript;
using Simulator::TunnelHost;
using Simulator::TunnelHttpRoute;
using Simulator::TunnelHttpServer;
using Strings = std::vector<std::string>;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// An upper bound for waits that are expected to succeed, long enough for a slow machine.
constexpr auto kPatience = std::chrono::seconds(10);
// How long the runner accepts silence from a server. It is short so that the silent server case
// ends soon, and its value appears in the expected text "no data for 300 ms".
constexpr auto kIdleLimit = std::chrono::milliseconds(300);

// A loopback port that refuses connections: bound, never listening.
class RefusingPort {
public:
    // Binding to port 0 reserves a free port, and getsockname then tells which one. As long as the
    // descriptor is open no other program can take the port, and since listen is never called a
    // connect is refused.
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        // The address holds the port in network byte order.
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    std::uint16_t Port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

// The runner behind a host double whose tunnels reach a loopback HTTP server.
class TaskRunnerTest : public ::testing::Test {
protected:
    // Makes a new runner and a new host, so the messages and log lines of an earlier session do
    // not count. A task is sent only after the camera's hello has arrived.
    void Open(TaskRunnerScript script = {}) {
        runner = std::make_shared<TaskRunner>(script, kIdleLimit);
        host = std::make_unique<TunnelHost>(runner);
        host->SendBye();
        host->SendProxyHello();
        ASSERT_TRUE(host->WaitFor("DeviceHello", kPatience));
    }

    std::string Task(const std::string& steps) const { return "korvex-sim-task 1\n" + steps; }

    // The size and digest are what the task announces, which the failure tests let differ from
    // what the server delivers.
    std::string FetchLine(const std::string& path, std::uint64_t size,
                          const std::string& digest) const {
        return "fetch 127.0.0.1 " + std::to_string(server.Port()) + " " + path + " " +
               std::to_string(size) + " " + digest + "\n";
    }

    // Starts the task and waits for its Complete; the code it carried, or -1.
    int RunToComplete(const std::string& task) {
        // Waits for the message and also for the runner to be free of the task, so callers can
        // look at the runner and its log after the task has ended. Needs an Open before it.
        host->SendStartTask(task);
        if (!host->WaitFor("Complete", kPatience) || !runner->WaitUntilNoTask(kPatience)) {
            return -1;
        }
        for (const std::string& message : host->Received()) {
            // rfind with position 0 tests for a prefix. The prefix has 9 characters, so "Complete
            // 503" gives 503.
            if (message.rfind("Complete ", 0) == 0) {
                return std::stoi(message.substr(9));
            }
        }
        return -1;
    }

    Strings TaskLines() const {
        Strings lines;
        for (const auto& entry : host->Log()->Entries("task")) {
            lines.push_back(entry.detail);
        }
        return lines;
    }

    // The percentages reported for one status, in order of arrival. The space at the end of the
    // prefix keeps status 1 from matching a status such as 10.
    Strings ProgressOf(int status) const {
        Strings percents;
        const std::string prefix = "Progress " + std::to_string(status) + " ";
        for (const std::string& message : host->Received()) {
            if (message.rfind(prefix, 0) == 0) {
                percents.push_back(message.substr(prefix.size()));
            }
        }
        return percents;
    }

    // Members are destroyed in reverse order: the host first, then the fixture's hold on the
    // runner, and last the server their tunnels reach.
    TunnelHttpServer server;
    std::shared_ptr<TaskRunner> runner;
    std::unique_ptr<TunnelHost> host;
};

// Compared as a whole list, so a tenth that is missing, repeated or out of order fails the test.
const Strings kTenths = {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"};

TEST_F(TaskRunnerTest, FetchesAndUploadsThroughTheTunnelsWithProgressInTenths) {
    // This is 3145745 bytes, the number expected in the log below. The extra 17 keep the size from
    // being a round number of blocks.
    const std::uint64_t size = 3 * 1024 * 1024 + 17;
    TunnelHttpRoute photo;
    photo.bodySize = size;
    server.Route("/photo", photo);
    server.Route("/up", TunnelHttpRoute());
    Open();

    const int code =
        RunToComplete(Task(FetchLine("/photo", size, TunnelHttpServer::BodyDigest(size)) +
                           "upload 127.0.0.1 " + std::to_string(server.Port()) + " /up 1048576\n"));

    EXPECT_EQ(0, code) << ::testing::PrintToString(host->Received());
    EXPECT_THAT(TaskLines(), Contains("task step fetch passed 3145745 bytes"));
    EXPECT_THAT(TaskLines(), Contains("task step upload passed 1048576 bytes"));
    // Status 0 is the progress of the download and 2 that of the upload.
    EXPECT_EQ(kTenths, ProgressOf(0));
    EXPECT_EQ(kTenths, ProgressOf(2));
    ASSERT_EQ(1u, server.Uploads().size());
    EXPECT_EQ(1048576u, server.Uploads()[0].size);
    EXPECT_TRUE(server.Uploads()[0].matchesUploadPattern);
    const Strings received = host->Received();
    EXPECT_EQ("Complete 0", received.back());
    // The fetch and the upload use separate tunnels, with ids 1 and 2.
    EXPECT_THAT(received, Contains("Connect 1"));
    EXPECT_THAT(received, Contains("Connect 2"));
}

// One way for a fetch to fail. announcedSize goes into the task while route decides what the
// server really does; outcome may be the start of a log line where the rest varies.
struct FailureCase {
    const char* name;
    TunnelHttpRoute route;
    std::uint64_t announcedSize;
    bool wrongDigest;
    const char* outcome;
};

TEST_F(TaskRunnerTest, AFailedFetchCompletesWithTheOnFailureCodeAndSaysWhy) {
    TunnelHttpRoute shorter;
    shorter.bodySize = 1000;
    TunnelHttpRoute reset;
    reset.behaviour = TunnelHttpRoute::Behaviour::Reset;
    reset.bodySize = 200000;
    reset.resetAfterBytes = 5000;
    TunnelHttpRoute silent;
    silent.behaviour = TunnelHttpRoute::Behaviour::Silent;
    TunnelHttpRoute missing;
    missing.status = 404;
    // In the first case the server sends 1000 bytes and the task announces 1001, so the size alone
    // is wrong. The second case has the right size, which lets the check get as far as the digest.
    const std::vector<FailureCase> cases = {
        {"wrong size", shorter, 1001, false, "task step fetch failed: size 1000 of 1001"},
        {"wrong digest", shorter, 1000, true, "task step fetch failed: digest "},
        {"wrong status", missing, 0, false, "task step fetch failed: status 404"},
        {"reset mid-body", reset, 200000, false, "task step fetch failed: size "},
        {"silent server", silent, 10, false, "task step fetch failed: no data for 300 ms"},
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.name);
        server.Route("/f", failure.route);
        Open();
        // A digest of 64 zeros is well formed, so the parser accepts the task and the mismatch
        // shows up only when the fetch runs.
        const std::string digest = failure.wrongDigest
                                       ? std::string(64, '0')
                                       : TunnelHttpServer::BodyDigest(failure.announcedSize);
        // The on-failure line comes before the step it covers. The progress step after the fetch
        // must not run, which the check for "Progress 1 50" confirms.
        EXPECT_EQ(503, RunToComplete(Task("on-failure 503\n" +
                                          FetchLine("/f", failure.announcedSize, digest) +
                                          "progress processing 50\n")));
        EXPECT_THAT(TaskLines(), Contains(HasSubstr(failure.outcome)));
        EXPECT_THAT(host->Received(), Not(Contains("Progress 1 50")));
        // Open replaces the runner before the host, so the old host is taken down here, while its
        // runner is still in place.
        host.reset();
    }
}

TEST_F(TaskRunnerTest, ARefusedConnectAndAFailedUploadFailTheirSteps) {
    RefusingPort refusing;
    TunnelHttpRoute refusingUpload;
    refusingUpload.status = 500;
    server.Route("/up", refusingUpload);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fetch 127.0.0.1 " + std::to_string(refusing.Port()) + " /f 1 " + std::string(64, 'a'),
         "task step fetch failed: connect failed"},
        {"upload 127.0.0.1 " + std::to_string(server.Port()) + " /up 1000",
         "task step upload failed: status 500"},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.first);
        Open();
        // These tasks have no on-failure line and end with 500. That is the runner's own default
        // and not the server's status: the refused connect gives it too, without any HTTP answer.
        EXPECT_EQ(500, RunToComplete(Task(failure.first + "\n")));
        EXPECT_THAT(TaskLines(), Contains(failure.second));
        host.reset();
    }
}

TEST_F(TaskRunnerTest, PlainStepsReportAndCompleteEndsTheTaskWithItsCode) {
    Open();
    // The step after complete is there to show that it never runs: "Complete 204" has to be the
    // last message.
    EXPECT_EQ(204, RunToComplete(Task("progress downloading 5\nwait 1\nprogress uploading 95\n"
                                      "complete 204\nprogress processing 1\n")));
    const Strings received = host->Received();
    EXPECT_THAT(Strings(received.end() - 3, received.end()),
                ElementsAre("Progress 0 5", "Progress 2 95", "Complete 204"));
    EXPECT_THAT(TaskLines(), Contains("task step wait passed 1 ms"));
    EXPECT_THAT(TaskLines(), Contains("task complete 204"));
}

TEST_F(TaskRunnerTest, StartTaskAnswersFollowTheScriptAndABadTaskIsRefused) {
    TaskRunnerScript script;
    // The scripted answers are used up one per request. The first two requests are turned away
    // with 10, and the third gets 0 and starts the task.
    script.startTaskAnswers = {10, 10};
    Open(script);
    for (int i = 0; i < 3; ++i) {
        host->SendStartTask(Task("complete 0\n"));
    }
    // The third task has to be over before the next request, so that the refusal below is due to
    // the bad text and not to a task still running.
    ASSERT_TRUE(host->WaitFor("Complete", kPatience));
    host->SendStartTask("korvex-sim-task 1\nreboot now\n");
    ASSERT_TRUE(host->WaitFor("StartTask 400", kPatience));

    Strings answers;
    for (const std::string& message : host->Received()) {
        // Without a space at the end, the prefix takes in both the 200 and the 400 answers.
        if (message.rfind("StartTask", 0) == 0) {
            answers.push_back(message);
        }
    }
    EXPECT_THAT(answers, ElementsAre("StartTask 200 10", "StartTask 200 10", "StartTask 200 0",
                                     "StartTask 400 100"));
    EXPECT_THAT(TaskLines(), Contains("task refused: line 2: unknown step reboot"));
    EXPECT_FALSE(runner->TaskRunning());
}

TEST_F(TaskRunnerTest, CancelAnsweredAsScriptedStopsTheTaskOnlyAtZero) {
    TaskRunnerScript script;
    script.cancelTaskAnswers = {10, 10};
    Open(script);
    // The wait is far longer than the test, so the task can end only by being cancelled.
    host->SendStartTask(Task("wait 60000\n"));
    ASSERT_TRUE(host->WaitFor("StartTask 200 0", kPatience));
    for (int i = 1; i <= 2; ++i) {
        host->SendCancelTask();
        // The two answers are identical, so the count makes the second round wait for the second
        // one and not be satisfied by the first.
        ASSERT_TRUE(host->WaitFor("CancelTask 200 10", kPatience, static_cast<std::size_t>(i)));
        EXPECT_TRUE(runner->TaskRunning());
    }
    host->SendCancelTask();

    // With the script used up the answer is 0, and only this one stops the task. A cancelled task
    // sends no Complete.
    ASSERT_TRUE(host->WaitFor("CancelTask 200 0", kPatience));
    EXPECT_TRUE(runner->WaitUntilNoTask(kPatience));
    EXPECT_THAT(host->Received(), Not(Contains(HasSubstr("Complete"))));
    EXPECT_THAT(TaskLines(), Contains("task stopped: cancelled"));
}

TEST_F(TaskRunnerTest, TheHostsByeStopsARunningTaskAndItsTunnel) {
    TunnelHttpRoute silent;
    silent.behaviour = TunnelHttpRoute::Behaviour::Silent;
    server.Route("/f", silent);
    // Does not use Open, because its idle limit of 300 ms could fail the silent fetch before the
    // Bye arrives. With 60 seconds the Bye is what ends it.
    runner = std::make_shared<TaskRunner>(TaskRunnerScript(), std::chrono::seconds(60));
    host = std::make_unique<TunnelHost>(runner);
    host->SendStartTask(Task(FetchLine("/f", 10, std::string(64, 'a'))));
    // Data on tunnel 1 means the request is on its way, so the Bye meets a fetch that is waiting
    // for its answer.
    ASSERT_TRUE(host->WaitFor("SendData 1", kPatience));

    host->SendBye();

    EXPECT_TRUE(runner->WaitUntilNoTask(kPatience));
    EXPECT_THAT(host->Received(), Not(Contains(HasSubstr("Complete"))));
    EXPECT_THAT(TaskLines(), Contains("task stopped: host bye"));
}

TEST_F(TaskRunnerTest, AByeFollowsTheCompleteWhenScripted) {
    TaskRunnerScript script;
    script.byeAfterTask = true;
    Open(script);
    // A task with no steps is valid and completes with 0.
    ASSERT_EQ(0, RunToComplete(Task("")));
    ASSERT_TRUE(host->WaitFor("Bye 0", kPatience));
    const Strings received = host->Received();
    // Compares the last two messages to show the order: the Bye comes after the Complete and
    // nothing follows it.
    EXPECT_THAT(Strings(received.end() - 2, received.end()), ElementsAre("Complete 0", "Bye 0"));
}

// The camera's side of the hand-over: the host's Bye, or the camera leaving the bus or going,
// ends the task and drops what the host has not taken.
TEST(TaskRunnerCameraTest, TheHostsByeUnpluggingOrDestroyingTheCameraEndsTheTask) {
    IdcpCommandCreator host{XpStringT<char>(CURRENT_IDCP_PROTOCOL_VERSION)};
    // Serialises a command into the bytes that a host would send over USB.
    const auto bytes = [](IIdcpCommand& command) {
        Usb::Bytes message;
        BinaryArchiveSerializerByte serializer(message);
        command.Save(serializer);
        return message;
    };
    // A wait of 60 seconds outlasts the 10 seconds of the final check, so the task cannot pass by
    // simply running out.
    const std::string text = "korvex-sim-task 1\nwait 60000\n";
    for (const char* way : {"host bye", "unplugged", "destroyed"}) {
        SCOPED_TRACE(way);
        // The test keeps its own pointer to the runner, so it can still ask about the task after
        // the camera is destroyed.
        auto runner = std::make_shared<TaskRunner>();
        Simulator::CameraConfig config;
        config.mode = Simulator::CameraMode::Application;
        auto camera = Simulator::SimulatedCamera::Create(
            config, std::make_shared<Simulator::SimTrace>(), runner);
        camera->DeliverFromHost(
            bytes(*host.GetRestLikeCommandCreator()->CreateStartTaskRequestCommand(
                std::vector<unsigned char>(text.begin(), text.end()))));
        // Holds directly after the delivery, without waiting: the request is handled within
        // DeliverFromHost.
        ASSERT_TRUE(runner->TaskRunning());
        EXPECT_EQ(1u, camera->WaitingMessages()) << "the StartTask answer";

        // A destroyed camera cannot be asked for its messages, so the check for an empty queue is
        // made for the other two ways only.
        if (std::string(way) == "destroyed") {
            camera.reset();
        } else {
            if (std::string(way) == "host bye") {
                camera->DeliverFromHost(bytes(
                    *host.GetIdbpCommandCreator()->CreateByeCommand(static_cast<ByeReason>(0))));
            } else {
                camera->Unplug();
            }
            EXPECT_EQ(0u, camera->WaitingMessages());
        }

        EXPECT_TRUE(runner->WaitUntilNoTask(kPatience));
    }
}

} // namespace
