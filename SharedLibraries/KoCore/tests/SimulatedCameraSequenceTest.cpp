#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CameraBrowser.h"
#include "CapturedLog.h"
#include "IOKitSystem.h"
#include "KoCoreController.h"
#include "KoMassStorageAccess.h"
#include "KoModeSwitch.h"
#include "UsbIpBackend.h"
#include "support/FakeIdcpPeer.h"
#include "support/RecordingCoreCallback.h"
#include "support/RunningController.h"
#include "support/SimulatedCameraBus.h"

namespace {

using CoreStatus = IKoCoreControllerCallback::CoreStatus;
using Simulator::CameraMode;
using Simulator::TraceEntry;

const std::vector<unsigned char> kTask = {'<', 't', 'a', 's', 'k', '/', '>'};
const std::string kDeviceListText = SimulatedCameraBus::kDeviceList;
const char kQuickPolling[] = R"("MtpPollingIntervalTime": 5, "MtpPollingTimeoutTime": 2)";

// A loopback port that nothing listens at: one the system gave and took back.
std::string ClosedLoopbackPort() {
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    close(socketFd);
    return std::to_string(ntohs(address.sin_port));
}

// With no camera server at all the bus is empty: the task and the device list are still
// downloaded, and the page hears that no camera is connected.
TEST(SimulatedCameraSequence, WithNothingListeningAtTheBusAStartFindsNoCamera) {
    CapturedLog log;
    Usb::UsbIpBackend nobody(
        Usb::UsbIpBackend::ServersFromSetting(("127.0.0.1:" + ClosedLoopbackPort()).c_str()));
    ImageCapture::BrowserOptions options;
    options.pollIntervalMs = 10;
    CameraBrowserWrapper::Replace(std::make_shared<CameraBrowser>(nobody, options));
    IOKitSystem::Install(std::make_shared<IOKitSystem>(nobody));
    KoModeSwitch::SetMassStorageAccess(CreateUsbMassStorageAccess());
    {
        RunningController core;
        core.Start(kTask, kDeviceListText);
        ASSERT_TRUE(core.host.WaitForStatuses(1));
        EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::DetectNoneDevice}, core.host.Statuses());
        EXPECT_TRUE(core.host.Errors().empty());
        EXPECT_EQ(2u, core.host.DownloadUrls().size()) << "the task and the device list";
    }
    CameraBrowserWrapper::Replace(nullptr);
    KoModeSwitch::SetMassStorageAccess(nullptr);
    IOKitSystem::Install(nullptr);
}

// How the camera starts, and what the trace shows before the IDCP exchange begins.
struct CameraStart {
    const char* name;
    CameraMode mode;
    std::vector<std::string> roadToTheExchange;
};

// A camera on the bus whose IDCP side completes every task it is given at once.
class SimulatedCameraSequenceTest : public ::testing::TestWithParam<CameraStart> {
protected:
    SimulatedCameraSequenceTest() : bus_(kQuickPolling) { peer_->CompleteTasksWith(0); }

    void Plug(CameraMode mode) {
        Simulator::CameraConfig config;
        config.mode = mode;
        config.switchDelayMs = 50;
        bus_.Bus().Plug(config, peer_);
        bus_.Browse();
    }

    // The events of the trace that show the road: the camera's modes, the switch, and the
    // IDCP exchange.
    std::vector<std::string> Road() {
        std::vector<std::string> road;
        for (const TraceEntry& entry : bus_.Trace().Entries()) {
            if ((entry.event == "plug" && entry.detail.rfind("mode=", 0) == 0) ||
                entry.event == "mode-switch") {
                road.push_back(entry.event + " " + entry.detail.substr(0, entry.detail.find(' ')));
            } else if (entry.event == "ptp-command" && entry.code == 0x9280) {
                road.push_back("switch command");
            } else if (entry.event == "idcp-peer-received") {
                road.push_back("from host: " + entry.detail);
            } else if (entry.event == "idcp-peer-sent") {
                road.push_back("to host: " + entry.detail);
            }
        }
        return road;
    }

    SimulatedCameraBus bus_;
    std::shared_ptr<FakeIdcpPeer> peer_ = std::make_shared<FakeIdcpPeer>(bus_.Trace());
};

const std::vector<std::string> kTaskExchange = {
    "from host: Bye",       "from host: ProxyHello",       "to host: DeviceHello",
    "from host: StartTask", "to host: StartTask answer 0", "to host: Complete",
    "from host: Bye",
};

TEST_P(SimulatedCameraSequenceTest, TheCameraGetsTheTaskAfterTheIdbpOpeningInApplicationMode) {
    Plug(GetParam().mode);
    RunningController core;
    core.Start(kTask, kDeviceListText);

    ASSERT_TRUE(core.host.WaitForStatuses(1));
    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::CompleteDownload}, core.host.Statuses());
    EXPECT_TRUE(core.host.Errors().empty());
    // The Bye after the reported completion reaches the camera a moment later.
    ASSERT_TRUE(SimulatedBus::Eventually(
        [&] { return FakeIdcpPeer::Exchange(bus_.Trace()).size() >= kTaskExchange.size(); }));
    std::vector<std::string> expected = GetParam().roadToTheExchange;
    expected.insert(expected.end(), kTaskExchange.begin(), kTaskExchange.end());
    EXPECT_EQ(expected, Road());
}

INSTANTIATE_TEST_SUITE_P(
    CameraModes, SimulatedCameraSequenceTest,
    ::testing::Values(
        CameraStart{"ApplicationMode", CameraMode::Application, {"plug mode=application"}},
        CameraStart{"MtpModeSwitchedFirst",
                    CameraMode::Mtp,
                    {"plug mode=mtp", "switch command", "mode-switch to=application",
                     "plug mode=application"}}),
    [](const ::testing::TestParamInfo<CameraStart>& info) { return info.param.name; });

} // namespace
