#include <dirent.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LoopbackPeer.h"
#include "support/RunningController.h"
#include "support/TaskCameraBus.h"

namespace {

using CoreError = IKoCoreControllerCallback::CoreError;
using CoreStatus = IKoCoreControllerCallback::CoreStatus;
using ErrorReport = RecordingCoreCallback::ErrorReport;
using Simulator::CameraFaults;
using Simulator::TunnelHttpRoute;

// A sequence takes about a fifth of a second (the faults' time-outs and pauses included), so
// the 200 take less than a minute.
constexpr unsigned kSequences = 200;
constexpr unsigned kSeed = 20261219;
constexpr char kLockFile[] = "/var/tmp/VexaDownloaderDeviceConnectionMutex";
// Vendor operations of the exchange: send the object's info, send it, poll, fetch.
const std::uint16_t kVendorOperations[] = {0x948C, 0x948D, 0x9488, 0x9489};

enum class Fault {
    Busy,
    NoResponse,
    Unplug,
    MalformedMessage,
    RefusedConnection,
    ResetConnection,
    SilentServer,
    SlowServer,
    Count
};

const char* FaultName(Fault fault) {
    static const char* const kNames[] = {"busy answers",   "no response",        "unplug",
                                         "malformed IDCP", "refused connection", "reset connection",
                                         "silent server",  "slow server"};
    return kNames[static_cast<int>(fault)];
}

// What the process holds that a sequence could leave behind.
struct Holdings {
    std::size_t threads = 0;
    std::size_t descriptors = 0;
    std::size_t semaphoreSets = 0; // of the device connection lock's key
    bool lockFile = false;
};

std::size_t Entries(const char* folder) {
    std::size_t count = 0;
    if (DIR* dir = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(dir)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(dir);
    }
    return count;
}

Holdings Now() {
    Holdings now;
    now.threads = Entries("/proc/self/task");
    now.descriptors = Entries("/proc/self/fd") - 1; // the folder's own
    const key_t key = ::ftok(kLockFile, 1);
    std::ifstream sets("/proc/sysvipc/sem");
    std::string line;
    std::getline(sets, line);
    while (std::getline(sets, line)) {
        long long setKey = 0;
        std::istringstream(line) >> setKey;
        now.semaphoreSets += key != -1 && setKey == static_cast<long long>(key) ? 1 : 0;
    }
    now.lockFile = ::access(kLockFile, F_OK) == 0;
    return now;
}

// How the sequence that began after `statuses` and `errors` reports ended: "complete",
// "usb", "network", "mode switch", "device <code>", or what else was reported. A count that
// found no camera (the camera left the bus while it was looked at) is answered as the page
// does once the camera is back, and shows as "none, " before the end.
std::string Outcome(RunningController& core, TaskCameraBus& world, std::size_t statuses,
                    std::size_t errors) {
    std::string counted;
    for (int counts = 0; counts < 5; ++counts) {
        if (!TaskCameraBus::Eventually([&] {
                return core.host.Statuses().size() > statuses || core.host.Errors().size() > errors;
            })) {
            return counted + "nothing reported";
        }
        if (core.host.Errors().size() > errors) {
            const ErrorReport error = core.host.Errors()[errors];
            switch (error.error) {
            case CoreError::UsbConnectionError:
                return counted + "usb";
            case CoreError::NetworkConnectionError:
                return counted + "network";
            case CoreError::FailedModeSwitch:
                return counted + "mode switch";
            case CoreError::ErrorFromDevice:
                return counted + "device " + std::to_string(error.deviceResultCode);
            default:
                return counted + "error " + std::to_string(static_cast<int>(error.error));
            }
        }
        const CoreStatus status = core.host.Statuses()[statuses];
        if (status == CoreStatus::CompleteDownload) {
            return counted + "complete";
        }
        if (status != CoreStatus::DetectNoneDevice) {
            return counted + "status " + std::to_string(static_cast<int>(status));
        }
        counted += "none, ";
        ++statuses;
        if (!(world.Camera().IsPlugged() ? world.WaitUntilBrowsed() : world.Replug())) {
            return counted + "camera not back";
        }
        core.ConfirmDeviceConnection();
    }
    return counted;
}

// Download sequences in a row through one controller, each with one fault drawn with a
// fixed seed; each must end in the event its fault leads to, and the next must start clean.
TEST(FaultCampaign, EverySequenceEndsInItsFaultsEventAndNothingIsLeftBehind) {
    TaskCameraBus world;
    RunningController core;
    RefusingPort refusing;
    world.Plug({}, std::chrono::milliseconds(200));
    std::mt19937 random(kSeed);
    Holdings first;
    std::set<Fault> drawn;

    for (unsigned sequence = 0; sequence < kSequences; ++sequence) {
        const Fault fault =
            sequence == 0 ? Fault::SlowServer
                          : static_cast<Fault>(random() % static_cast<unsigned>(Fault::Count));
        SCOPED_TRACE("sequence " + std::to_string(sequence) + ": " + FaultName(fault));
        drawn.insert(fault);
        CameraFaults faults;
        faults.operation = kVendorOperations[random() % 4];
        std::string steps = world.Fetch("/small", 2048);
        TunnelHttpRoute route;
        route.bodySize = 4096;
        std::set<std::string> expected = {"complete"};
        switch (fault) {
        case Fault::Busy: // fewer than the attempts the camera access makes
            faults.busyAnswers = 1 + random() % 3;
            break;
        case Fault::NoResponse: // each goes unanswered until the time-out, then is sent again
            faults.missingResponses = 1 + random() % 2;
            break;
        case Fault::Unplug: // at the count's or the mode switch's look at the camera, or later
            faults.unplugDuringTransaction = true;
            expected = {"usb", "mode switch", "none, complete"};
            break;
        case Fault::MalformedMessage:
            steps = "wait 60000\n";
            expected = {"usb"};
            break;
        case Fault::RefusedConnection:
            steps = "fetch 127.0.0.1 " + std::to_string(refusing.Port()) + " /r 1 " +
                    std::string(64, '0') + "\n";
            expected = {"network"};
            break;
        case Fault::ResetConnection:
            route.behaviour = TunnelHttpRoute::Behaviour::Reset;
            route.bodySize = 1 << 20;
            route.resetAfterBytes = random() % 4096;
            world.Internet().Route("/reset", route);
            steps = "fetch 127.0.0.1 " + std::to_string(world.Internet().Port()) + " /reset " +
                    std::to_string(route.bodySize) + " " + std::string(64, '0') + "\n";
            expected = {"network"};
            break;
        case Fault::SilentServer:
            route.behaviour = TunnelHttpRoute::Behaviour::Silent;
            world.Internet().Route("/silent", route);
            steps = "on-failure 504\nfetch 127.0.0.1 " + std::to_string(world.Internet().Port()) +
                    " /silent 1 " + std::string(64, '0') + "\n";
            expected = {"device 504"};
            break;
        case Fault::SlowServer:
            route.bytesPerSecond = 100 * 1024;
            world.Internet().Route("/slow", route);
            steps = "fetch 127.0.0.1 " + std::to_string(world.Internet().Port()) + " /slow 4096 " +
                    Simulator::TunnelHttpServer::BodyDigest(4096) + "\n";
            break;
        case Fault::Count:
            break;
        }
        world.Camera().SetFaults(faults);
        const std::size_t statuses = core.host.Statuses().size();
        const std::size_t errors = core.host.Errors().size();
        core.Start(TaskCameraBus::Task(steps), SimulatedCameraBus::kDeviceList);
        if (fault == Fault::MalformedMessage) {
            ASSERT_TRUE(TaskCameraBus::Eventually([&] { return world.Runner().TaskRunning(); }));
            world.Camera().QueueMessage({0x00, 0x03, 0xFF});
        }

        const std::string outcome = Outcome(core, world, statuses, errors);
        ASSERT_EQ(1u, expected.count(outcome))
            << outcome << " after statuses " << ::testing::PrintToString(core.host.Statuses());
        ASSERT_TRUE(TaskCameraBus::Eventually([&] { return !world.Runner().TaskRunning(); }));
        if (!world.Camera().IsPlugged()) {
            ASSERT_TRUE(world.Replug());
        }
        if (sequence == 0) {
            first = Now();
        }
    }

    // Threads and descriptors end a moment after the sequence does.
    EXPECT_TRUE(TaskCameraBus::Eventually([&] {
        const Holdings now = Now();
        return now.threads <= first.threads && now.descriptors <= first.descriptors;
    })) << "threads "
        << Now().threads << " of " << first.threads << ", descriptors " << Now().descriptors
        << " of " << first.descriptors;
    EXPECT_EQ(static_cast<std::size_t>(Fault::Count), drawn.size());
    const Holdings last = Now();
    EXPECT_LE(last.semaphoreSets, first.semaphoreSets);
    EXPECT_EQ(first.lockFile, last.lockFile);
}

} // namespace
