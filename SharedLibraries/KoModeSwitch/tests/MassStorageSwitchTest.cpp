#include "FakeMountTable.h"
#include "IOKitSystem.h"
#include "IOLog.h"
#include "KoModeSwitch.h"
#include "SimulatedBus.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Simulator::CameraConfig;
using Simulator::TraceEntry;

constexpr std::uint16_t kVendor = 0x3A10;
constexpr std::uint16_t kApplicationProduct = 0x0103;
constexpr std::uint16_t kMassStorageProduct = 0x0102;

// The mode switch with its real mass-storage side: the simulated camera on a USB/IP server,
// seen by the image-capture stand-in and by the registry with the kernel extension, and a
// mount table of the test's own.
class MassStorageSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        system_ = std::make_shared<IOKitSystem>(bus_.Backend());
        IOKitSystem::Install(system_);
        DASetMountTable(mountTable_);
        KoModeSwitch::SetMassStorageAccess(CreateUsbMassStorageAccess());
        KoModeSwitch::SetSleeper(
            [](unsigned) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        ASSERT_EQ(0u, KoModeSwitch::Initialize());
    }
    void TearDown() override {
        KoModeSwitch::Finalize();
        KoModeSwitch::SetMassStorageAccess(nullptr);
        KoModeSwitch::SetSleeper(nullptr);
        DASetMountTable(nullptr);
        IOKitSystem::Install(nullptr);
        system_.reset();
    }

    std::vector<TraceEntry> Seen(const std::string& event, const std::string& detail = "") {
        std::vector<TraceEntry> found;
        for (const TraceEntry& entry : bus_.Trace().Entries(event)) {
            if (entry.detail.find(detail) != std::string::npos)
                found.push_back(entry);
        }
        return found;
    }

    // Plugs the camera in mass-storage mode and counts it as the camera request controller
    // does.
    void PlugAndCount() {
        CameraConfig config;
        config.serialNumber = "KX-MSC";
        config.mode = Simulator::CameraMode::MassStorage;
        config.scsiVendor = "QUOR";
        config.scsiProduct = "DSC-RX Camera";
        config.switchDelayMs = 50;
        bus_.Plug(config);
        bus_.Browse();
        KoVidPidInfoList list;
        list.push_back(KoVidPidInfo(kVendor, kMassStorageProduct, KoUsbModeAuto));
        list.push_back(KoVidPidInfo(kVendor, kApplicationProduct, KoUsbModeAppTransfer));
        ASSERT_EQ(0u, KoModeSwitch::SetVidPid(list));
        unsigned count = 0;
        ASSERT_EQ(0u, KoModeSwitch::CountDevice(static_cast<KoUsbMode>(0xF), &count, true));
        ASSERT_EQ(1u, count);
        ASSERT_EQ(2u, KoModeSwitch::GetUsbMode());
    }

    // The BSD name of the camera's disk in the registry.
    std::string DiskName() {
        std::vector<std::shared_ptr<IORegistryEntry>> pending = {system_->Registry().getRoot()};
        while (!pending.empty()) {
            const auto entry = pending.back();
            pending.pop_back();
            if (const auto name =
                    std::dynamic_pointer_cast<OSString>(entry->getProperty("BSD Name")))
                return name->getCStringNoCopy();
            for (const auto& child : entry->getChildEntries())
                pending.push_back(child);
        }
        return "";
    }

    IOLogCapture quietKernelLog_;
    SimulatedBus bus_;
    std::shared_ptr<IOKitSystem> system_;
    std::shared_ptr<FakeMountTable> mountTable_ =
        std::make_shared<FakeMountTable>(std::vector<DAMountedVolume>{{"/dev/sda1", "/"}});
};

TEST_F(MassStorageSwitchTest, AMassStorageCameraComesBackInApplicationMode) {
    PlugAndCount();
    EXPECT_EQ(0u, KoModeSwitch::ExecSwitch(false));
    // The camera switches only on the exact vendor command with the block asking for the
    // application mode.
    const auto commands = Seen("scsi-command", "cdb-length=12 out");
    ASSERT_EQ(1u, commands.size());
    EXPECT_EQ(0x7A, commands[0].code);
    EXPECT_EQ(16u, commands[0].length);
    const auto switches = Seen("mode-switch", "to=application");
    ASSERT_EQ(1u, switches.size());
    const auto backOnTheBus = Seen("plug", "mode=application");
    ASSERT_FALSE(backOnTheBus.empty());
    EXPECT_GT(backOnTheBus.back().time, switches[0].time);
    EXPECT_TRUE(mountTable_->Unmounted().empty()); // nothing of the camera was mounted
}

// The camera's volume is busy on every attempt: nothing is sent and the switch ends without
// waiting for the camera.
TEST_F(MassStorageSwitchTest, ABusyVolumeOfTheCameraStopsTheSwitch) {
    PlugAndCount();
    const std::string mountPoint = "/media/KX-MSC";
    mountTable_ = std::make_shared<FakeMountTable>(
        std::vector<DAMountedVolume>{{"/dev/" + DiskName() + "s1", mountPoint}},
        std::map<std::string, int>{{mountPoint, EBUSY}});
    DASetMountTable(mountTable_);

    EXPECT_EQ(0xC201u, KoModeSwitch::ExecSwitch(false));
    EXPECT_EQ(std::vector<std::string>(3, mountPoint), mountTable_->Unmounted());
    EXPECT_TRUE(Seen("scsi-command", "cdb-length=12").empty());
    EXPECT_TRUE(Seen("mode-switch").empty());
}

} // namespace
