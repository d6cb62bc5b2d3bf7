/*
 * Drives KoModeSwitch through counting and switching, with a simulated bus for the image-capture
 * side and a fake for the mass-storage side. The fixture puts the fake and a recording sleeper in
 * place before Initialize, so waits return at once unless a test adds work through onSleep_. The
 * switching tests set the supported list, make an updating count so that ExecSwitch(false) has
 * counts to open by, and then check the returned code against recorded calls, sleeps, log lines or
 * the bus trace.
 */
#include "KoModeSwitch.h"
#include "KoMtpAbstraction.h"
#include "SimulatedBus.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Simulator::CameraConfig;
using Simulator::TraceEntry;

constexpr std::uint16_t kVendor = 0x3A10;
constexpr std::uint16_t kMtpProduct = 0x0101;
constexpr std::uint16_t kApplicationProduct = 0x0103;
constexpr std::uint16_t kMassStorageProduct = 0x0105;

// The mass-storage side as the tests play it: its count is the size of the list it was
// given, its bus lists what the test says, and every call is recorded.
class FakeMassStorage : public KoMassStorageAccess {
public:
    XpError Initialize() override { return kXpErrSuccess; }
    XpError Finalize() override { return kXpErrSuccess; }
    XpError SetVidPid(const std::vector<KoVidPid>& vidPid) override {
        listed = vidPid.size();
        return kXpErrSuccess;
    }
    XpError GetDeviceCount(unsigned* count) override {
        *count = static_cast<unsigned>(listed);
        return kXpErrSuccess;
    }
    XpError EnumerateDevice(std::vector<KoVidPid>& devices) override {
        devices = bus;
        return kXpErrSuccess;
    }
    XpError OpenDevice() override {
        calls.push_back("open");
        return kXpErrSuccess;
    }
    XpError CloseDevice() override {
        calls.push_back("close");
        return kXpErrSuccess;
    }
    XpError Unmount() override {
        calls.push_back("unmount");
        return unmountResult;
    }
    XpError ExecuteScsiCommandSend(const std::vector<std::uint8_t>& commandBlock,
                                   const std::vector<std::uint8_t>& commandData, unsigned timeout,
                                   std::uint32_t* sense) override {
        calls.push_back("scsi");
        cdb = commandBlock;
        data = commandData;
        timeoutMs = timeout;
        *sense = 0;
        // Runs inside the command, before CloseDevice and the first wait pass, so a test can make
        // the camera come back as a result of it.
        if (onCommand) {
            onCommand();
        }
        return kXpErrSuccess;
    }

    std::size_t listed = 0;
    std::vector<KoVidPid> bus;
    XpError unmountResult = kXpErrSuccess;
    std::vector<std::string> calls;
    std::vector<std::uint8_t> cdb;
    std::vector<std::uint8_t> data;
    unsigned timeoutMs = 0;
    std::function<void()> onCommand;
};

std::size_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

std::vector<TraceEntry> Entries(Simulator::SimTrace& trace, const std::string& event,
                                std::uint16_t code) {
    std::vector<TraceEntry> found;
    for (const TraceEntry& entry : trace.Entries(event)) {
        if (entry.code == code) {
            found.push_back(entry);
        }
    }
    return found;
}

class KoModeSwitchTest : public ::testing::Test {
protected:
    // The fake must be in place before Initialize, which would otherwise create the USB
    // implementation.
    void SetUp() override {
        KoModeSwitch::SetMassStorageAccess(massStorage_);
        KoModeSwitch::SetSleeper([this](unsigned ms) {
            // Recorded before the hook runs, so inside onSleep_ the size already includes the
            // current sleep.
            sleeps_.push_back(ms);
            if (onSleep_) {
                onSleep_();
            }
        });
        ASSERT_EQ(0u, KoModeSwitch::Initialize());
    }
    void TearDown() override {
        // Finalize still calls the mass-storage side, so it must run while the fake is set;
        // without one it would create the USB implementation. The sleeper captures this fixture
        // and has to go before the fixture does.
        KoModeSwitch::Finalize();
        KoModeSwitch::SetMassStorageAccess(nullptr);
        KoModeSwitch::SetSleeper(nullptr);
    }

    static void List(std::vector<KoVidPidInfo> entries) {
        KoVidPidInfoList list;
        list.assign(entries.begin(), entries.end());
        ASSERT_EQ(0u, KoModeSwitch::SetVidPid(list));
    }
    // Waits until the image-capture side offers an application-mode camera.
    static bool ApplicationCameraOffered() {
        // Asks KoMtpAbstraction directly, since plugging a camera and having it offered are not
        // the same moment. This replaces the list set there, which CountDevice sets again before
        // it counts.
        return SimulatedBus::Eventually([] {
            unsigned count = 0;
            return KoMtpAbstraction::SetVidPid({KoVidPid(kVendor, kApplicationProduct)}) == 0 &&
                   KoMtpAbstraction::GetDeviceCount(&count, false) == 0 && count == 1;
        });
    }

    SimulatedBus bus_;
    std::shared_ptr<FakeMassStorage> massStorage_ = std::make_shared<FakeMassStorage>();
    std::vector<unsigned> sleeps_;
    std::function<void()> onSleep_;
};

TEST_F(KoModeSwitchTest, EntriesBeforeInitializeAreRefused) {
    // Dropping the list makes these entries return 0x8402. After Initialize the list exists but is
    // empty, so an updating open stops with 0x810D before it counts, and a close with nothing open
    // gives 0x810E.
    KoModeSwitch::Finalize();
    unsigned count = 0;
    EXPECT_EQ(0x8402u, KoModeSwitch::SetVidPid({}));
    EXPECT_EQ(0x8402u, KoModeSwitch::CountDevice(KoUsbModeMtp, &count, true));
    EXPECT_EQ(0x8402u, KoModeSwitch::OpenDevice(true));
    EXPECT_EQ(0x8402u, KoModeSwitch::ExecSwitch(false));
    ASSERT_EQ(0u, KoModeSwitch::Initialize());
    EXPECT_EQ(0x8004u, KoModeSwitch::CountDevice(KoUsbModeMtp, nullptr, true));
    EXPECT_EQ(0x810Du, KoModeSwitch::OpenDevice(true));
    EXPECT_EQ(0x810Eu, KoModeSwitch::CloseDevice());
}

// One MTP camera on the bus, offered by the image-capture side; the mass-storage side counts
// every entry it is given.
struct CountCase {
    const char* name;
    KoUsbMode listMode;
    std::uint32_t mask;
    unsigned total;
    std::uint32_t usbMode;
};

class CountTableTest : public KoModeSwitchTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountTableTest, CountsTheEntriesWhoseModeIsInTheMask) {
    const CountCase& c = GetParam();
    CameraConfig config;
    bus_.Plug(config);
    bus_.Browse();
    // Where the mask drops the MTP entry, CountDevice does not compare with the bus, so this
    // camera does not turn the expected 0 into a busy error.
    massStorage_->bus = {KoVidPid(kVendor, kMtpProduct)};
    List({KoVidPidInfo(kVendor, kMtpProduct, c.listMode)});
    // Starts at a value no case expects, so a total of 0 proves that the count was written.
    unsigned count = 99;
    EXPECT_EQ(0u, KoModeSwitch::CountDevice(static_cast<KoUsbMode>(c.mask), &count, true));
    EXPECT_EQ(c.total, count);
    EXPECT_EQ(c.usbMode, KoModeSwitch::GetUsbMode());
}

// ApplicationWith4 expects 1 because the plugged MTP camera is matched by its vendor and product:
// the pair is listed as application mode here, so it counts as such and gives mode 4. The same
// entry with 0xB gives 0, since 0xB lacks bit 4.
INSTANTIATE_TEST_SUITE_P(
    MaskAndListMode, CountTableTest,
    ::testing::Values(CountCase{"MtpWithF", KoUsbModeMtp, 0xF, 1, 1},
                      CountCase{"MtpWithB", KoUsbModeMtp, 0xB, 1, 1},
                      CountCase{"MtpWith2", KoUsbModeMtp, 0x2, 0, 0},
                      CountCase{"MtpWith8", KoUsbModeMtp, 0x8, 0, 0},
                      CountCase{"AutomaticWithF", KoUsbModeAuto, 0xF, 1, 2},
                      CountCase{"AutomaticWithB", KoUsbModeAuto, 0xB, 1, 2},
                      CountCase{"AutomaticWith2", KoUsbModeAuto, 0x2, 0, 0},
                      CountCase{"MassStorageWith2", KoUsbModeMassStorage, 0x2, 1, 2},
                      CountCase{"MassStorageWith8", KoUsbModeMassStorage, 0x8, 0, 0},
                      CountCase{"ApplicationWith4", KoUsbModeAppTransfer, 0x4, 1, 4},
                      CountCase{"ApplicationWithB", KoUsbModeAppTransfer, 0xB, 0, 0},
                      CountCase{"UnknownWithF", KoUsbModeNone, 0xF, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(KoModeSwitchTest, CountLinesCarryTheCountsOfEachSide) {
    bus_.Plug(CameraConfig());
    bus_.Browse();
    // The second device shares the product but not the vendor. Both must match, so CountByUSB is 1
    // and not 2.
    massStorage_->bus = {KoVidPid(kVendor, kMtpProduct), KoVidPid(0x1234, kMtpProduct)};
    List({KoVidPidInfo(kVendor, kMtpProduct, KoUsbModeMtp)});
    unsigned count = 0;
    EXPECT_EQ(0u, KoModeSwitch::CountDevice(static_cast<KoUsbMode>(0xF), &count, true));
    const auto lines = bus_.LogLines();
    EXPECT_EQ(1u, CountLines(lines, "ModeSwitch : CountByUSB = 1 CountByMTP = 1"));
    EXPECT_EQ(1u, CountLines(lines, "ModeSwitch : CountDevice: MTP=1 MSC=0 APP=0"));
}

// The bus shows a supported MTP camera that the image-capture side does not offer.
TEST_F(KoModeSwitchTest, AnMtpCameraHeldElsewhereIsBusy) {
    // No camera is plugged into the simulated bus, so the image-capture side counts 0 while the
    // fake's bus shows 1. With a total of 0 and 0 < 1 the result is busy, and the count is still
    // written.
    bus_.Browse();
    massStorage_->bus = {KoVidPid(kVendor, kMtpProduct)};
    List({KoVidPidInfo(kVendor, kMtpProduct, KoUsbModeMtp)});
    unsigned count = 99;
    EXPECT_EQ(0xC10Cu, KoModeSwitch::CountDevice(static_cast<KoUsbMode>(0xF), &count, true));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(1u, CountLines(bus_.LogLines(), "ModeSwitch : CountDevice: DEVICE_BUSY"));
}

TEST_F(KoModeSwitchTest, AnApplicationModeCameraAlreadyThereMeansNoSwitch) {
    bus_.PlugApplicationCamera("KX-APP");
    bus_.Plug(CameraConfig());
    bus_.Browse();
    List({KoVidPidInfo(kVendor, kMtpProduct, KoUsbModeMtp),
          KoVidPidInfo(kVendor, kApplicationProduct, KoUsbModeAppTransfer)});
    unsigned count = 0;
    ASSERT_EQ(0u, KoModeSwitch::CountDevice(static_cast<KoUsbMode>(0xF), &count, true));
    // ExecSwitch returns at its first check. No 0x9280 is sent, and the absence of 0x1002, the PTP
    // OpenSession, shows that the MTP camera was not even opened.
    EXPECT_EQ(0u, KoModeSwitch::ExecSwitch(false));
    EXPECT_TRUE(Entries(bus_.Trace(), "ptp-command", 0x9280).empty());
    EXPECT_TRUE(Entries(bus_.Trace(), "ptp-command", 0x1002).empty());
    EXPECT_TRUE(sleeps_.empty());
}

TEST_F(KoModeSwitchTest, AnMtpCameraSwitchesIntoApplicationMode) {
    CameraConfig config;
    config.serialNumber = "KX-SWITCH";
    config.switchDelayMs = 50;
    bus_.Plug(config);
    bus_.Browse();
    massStorage_->bus = {KoVidPid(kVendor, kMtpProduct)};
    List({KoVidPidInfo(kVendor, kMtpProduct, KoUsbModeMtp),
          KoVidPidInfo(kVendor, kApplicationProduct, KoUsbModeAppTransfer)});
    // The recorded sleeps take no time by themselves, so each one gets 20 ms of real time here: 60
    // passes give 1200 ms to a camera with a switch delay of 50 ms.
    onSleep_ = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    unsigned count = 0;
    ASSERT_EQ(0u, KoModeSwitch::CountDevice(static_cast<KoUsbMode>(0xF), &count, true));
    ASSERT_EQ(1u, KoModeSwitch::GetUsbMode());

    EXPECT_EQ(0u, KoModeSwitch::ExecSwitch(false));
    const auto switches = Entries(bus_.Trace(), "ptp-command", 0x9280);
    ASSERT_EQ(1u, switches.size());
    EXPECT_EQ(1u, switches[0].length); // one parameter
    const auto block = Entries(bus_.Trace(), "ptp-data-out", 0x9280);
    ASSERT_EQ(1u, block.size());
    EXPECT_EQ(16u, block[0].length);
    // The camera took the command and block (it answers 0x2006 to any other) and came back.
    bool answeredOk = false;
    for (const TraceEntry& entry : bus_.Trace().Entries("ptp-response")) {
        answeredOk = answeredOk || (entry.transactionId == switches[0].transactionId &&
                                    entry.device == "KX-SWITCH" && entry.code == 0x2001);
    }
    EXPECT_TRUE(answeredOk);
    EXPECT_GT(bus_.Trace().Entries("plug").back().time, switches[0].time); // back on the bus
    // 0x1003 is the PTP CloseSession: DoExecSwitch closes the camera once after the command,
    // before the waiting starts.
    EXPECT_EQ(1u, Entries(bus_.Trace(), "ptp-command", 0x1003).size());
}

TEST_F(KoModeSwitchTest, AMassStorageCameraGetsTheVendorCommandAndBlock) {
    bus_.Browse();
    List({KoVidPidInfo(kVendor, kMassStorageProduct, KoUsbModeAuto),
          KoVidPidInfo(kVendor, kApplicationProduct, KoUsbModeAppTransfer)});
    // The camera comes back in application mode while the command runs; the real 20 ms per sleep
    // gives the image-capture side time to notice it.
    massStorage_->onCommand = [this] { bus_.PlugApplicationCamera("KX-MSC"); };
    onSleep_ = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    unsigned count = 0;
    ASSERT_EQ(0u, KoModeSwitch::CountDevice(static_cast<KoUsbMode>(0xF), &count, true));
    ASSERT_EQ(2u, KoModeSwitch::GetUsbMode());

    EXPECT_EQ(0u, KoModeSwitch::ExecSwitch(false));
    // Four calls and no second open show that one attempt was enough. The unmount has to stand
    // between the open and the command.
    EXPECT_EQ((std::vector<std::string>{"open", "unmount", "scsi", "close"}), massStorage_->calls);
    EXPECT_EQ((std::vector<std::uint8_t>{0x7A, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
              massStorage_->cdb);
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
              massStorage_->data);
    EXPECT_EQ(10000u, massStorage_->timeoutMs);
}

TEST_F(KoModeSwitchTest, AnUnmountRefusedOnEveryAttemptFailsWithoutWaiting) {
    bus_.Browse();
    List({KoVidPidInfo(kVendor, kMassStorageProduct, KoUsbModeMassStorage)});
    // ExecSwitch does not pass this code on; it returns kModeSwitchErrUnmountFailed, 0xC201, in
    // its place.
    massStorage_->unmountResult = 0x8003;
    unsigned count = 0;
    ASSERT_EQ(0u, KoModeSwitch::CountDevice(static_cast<KoUsbMode>(0xF), &count, true));

    EXPECT_EQ(0xC201u, KoModeSwitch::ExecSwitch(false));
    EXPECT_EQ(0, std::count(massStorage_->calls.begin(), massStorage_->calls.end(), "scsi"));
    // Only the two pauses between the three attempts remain: an unmount failure skips the 60 wait
    // passes, and the last attempt returns without a pause.
    EXPECT_EQ((std::vector<unsigned>{1000, 1000}), sleeps_);
    const auto lines = bus_.LogLines();
    for (const char* line :
         {"ExecSwitch failed err=0xc201 retry=3", "ExecSwitch failed err=0xc201 retry=2",
          "ExecSwitch failed err=0xc201 retry=1"}) {
        EXPECT_EQ(1u, CountLines(lines, line)) << line;
    }
    EXPECT_EQ(0u, CountLines(lines, "waitForSwitchDone"));
}

TEST_F(KoModeSwitchTest, ACameraBackAtTheThirdWaitPassEndsTheSwitch) {
    bus_.Browse();
    List({KoVidPidInfo(kVendor, kMassStorageProduct, KoUsbModeMassStorage),
          KoVidPidInfo(kVendor, kApplicationProduct, KoUsbModeAppTransfer)});
    onSleep_ = [this] {
        // Passes 0 and 1 find nothing and sleep. The camera is plugged during the second sleep,
        // and the hook holds until it is offered, so pass 2 finds it without another sleep.
        if (sleeps_.size() == 2) {
            bus_.PlugApplicationCamera("KX-LATE");
            ASSERT_TRUE(ApplicationCameraOffered());
        }
    };
    unsigned count = 0;
    ASSERT_EQ(0u, KoModeSwitch::CountDevice(static_cast<KoUsbMode>(0xF), &count, true));

    EXPECT_EQ(0u, KoModeSwitch::ExecSwitch(false));
    EXPECT_EQ(2u, sleeps_.size());
    const auto lines = bus_.LogLines();
    EXPECT_EQ(1u, CountLines(lines, "waitForSwitchDone (Retry=0/60, Interval=1000)"));
    EXPECT_EQ(1u, CountLines(lines, "waitForSwitchDone (Retry=1/60, Interval=1000)"));
    EXPECT_EQ(2u, CountLines(lines, "waitForSwitchDone failed"));
}

TEST_F(KoModeSwitchTest, ACameraThatNeverReturnsFailsAfterThreeAttempts) {
    bus_.Browse();
    List({KoVidPidInfo(kVendor, kMassStorageProduct, KoUsbModeMassStorage),
          KoVidPidInfo(kVendor, kApplicationProduct, KoUsbModeAppTransfer)});
    unsigned count = 0;
    ASSERT_EQ(0u, KoModeSwitch::CountDevice(static_cast<KoUsbMode>(0xF), &count, true));

    // Each count succeeds with 0 cameras and is turned into kXpErrGeneric, and the code of the
    // last pass comes out after the third attempt.
    EXPECT_EQ(0x8000u, KoModeSwitch::ExecSwitch(false));
    EXPECT_EQ(3u * 60 + 2, sleeps_.size());
    // The waits leave the stored mass-storage count at 1, so each attempt opens the camera and
    // sends the command again.
    EXPECT_EQ(3, std::count(massStorage_->calls.begin(), massStorage_->calls.end(), "scsi"));
}

} // namespace
