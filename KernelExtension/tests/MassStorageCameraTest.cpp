/*
 * Drives the driver against a simulated camera that speaks Bulk-Only Transport on an in-memory USB
 * bus. The fixture plugs one camera, builds a nub from its INQUIRY answer and registers it, so
 * that matching picks a driver as it would for a real device. Tests then send commands either
 * straight through execSCSI or through an opened user client, and check the return code, the reply
 * and the trace the cameras share. Registration of the personalities has to come before the plug,
 * and faults are set after it, so that they hit the command under test and not the INQUIRY.
 */
#include "support/KextFixture.h"

#include "BulkOnlyTransport.h"
#include "IOBufferMemoryDescriptor.h"
#include "IOSCSIPeripheralDeviceType00.h"
#include "InMemoryUsbBackend.h"
#include "QUORDeviceType03.h"
#include "SimulatedCamera.h"
#include "UsbBulkOnlyPipes.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Simulator::CameraConfig;
using Simulator::CameraFaults;
using Simulator::CameraMode;
using Simulator::SimulatedCamera;
using MassStorageFault = CameraFaults::MassStorageFault;

// The NoAnswer fault makes the command wait out its timeout, so the broken command gets this short
// one and the command after it the normal 2000 ms.
constexpr std::uint32_t kShortTimeoutMs = 300;

// The driver and its user client on a simulated camera in mass-storage mode, reached over
// the in-memory bus through Bulk-Only Transport, as a mass-storage camera is when plugged.
class MassStorageCameraTest : public KextFixture {
protected:
    void SetUp() override {
        // Both personalities are in place before the plug because registering the nub starts the
        // matching. The system one takes the cameras that the maker's probe turns down.
        registry_.addPersonality(IOSCSIPeripheralDeviceType00::SystemPersonality());
        QUORDeviceType03::RegisterPersonality(registry_);
        // The cast gives null if another driver took the camera. The assertion then ends SetUp,
        // and googletest skips the test body, so tests can use driver_ without a check.
        driver_ = std::dynamic_pointer_cast<com_quor_driver_dodudaDeviceInfo00>(
            PlugCamera("QUOR", "DSC-RX Camera"));
        ASSERT_NE(driver_, nullptr);
        nub_ = cameraNubs_.back();
        service_ = IOObjectHandleFor(driver_);
    }

    void TearDown() override {
        // The fixture's own teardown runs first, then the nubs end, and the cameras are unplugged
        // last, so that a nub never outlives its camera's place on the bus.
        KextFixture::TearDown();
        for (const auto& nub : cameraNubs_)
            nub->terminate();
        for (const auto& camera : cameras_)
            camera->Unplug();
    }

    // A camera with these INQUIRY texts, its nub made from its INQUIRY answer and
    // registered; the driver that took it.
    std::shared_ptr<IOService> PlugCamera(const char* vendor, const char* product) {
        CameraConfig config;
        // The number of cameras so far keeps serial numbers apart: the one from SetUp is KXMS0, a
        // second one plugged by a test is KXMS1.
        config.serialNumber = "KXMS" + std::to_string(cameras_.size());
        config.mode = CameraMode::MassStorage;
        config.scsiVendor = vendor;
        config.scsiProduct = product;
        config.switchDelayMs = 10;
        const auto camera = SimulatedCamera::Create(config, trace_);
        cameras_.push_back(camera);
        camera->PlugInto(bus_);
        std::unique_ptr<Usb::UsbDeviceHandle> handle;
        EXPECT_EQ(bus_.Open(camera->Port(), handle), Usb::UsbResult::Success);
        // EXPECT_EQ records a failure but does not return, so a failed open has to leave here
        // before the handle is moved into the pipes.
        if (!handle)
            return nullptr;
        auto pipes = std::make_shared<UsbBulkOnlyPipes>(std::move(handle), 0, 0x81, 0x01);
        auto nub = IOSCSIPeripheralDeviceNub::withInquiry(
            std::make_shared<BulkOnlyTransport>(std::move(pipes)), 2000);
        EXPECT_NE(nub, nullptr);
        if (nub == nullptr)
            return nullptr;
        // Stored before registration, so that TearDown can end the nub whatever driver takes it,
        // and SetUp can fetch it with back().
        cameraNubs_.push_back(nub);
        return registry_.registerService(nub, registry_.getRoot());
    }

    // The front camera is the one SetUp plugged, even after a test has plugged another.
    SimulatedCamera& Camera() { return *cameras_.front(); }

    // Trace entries of the commands the camera received, with this opcode.
    std::size_t CommandsSeen(std::uint8_t opcode) const {
        // Counts from the start of the test and over all cameras, since they share one trace. A
        // test that wants its own commands compares with a count taken before.
        std::size_t count = 0;
        for (const auto& entry : trace_->Entries("scsi-command"))
            count += entry.code == opcode ? 1 : 0;
        return count;
    }

    static command_descriptor TestUnitReady(std::uint32_t timeoutMs = 2000) {
        // The zeroed CDB is already the command: opcode 0x00 with six bytes is TEST UNIT READY,
        // which moves no data.
        command_descriptor block{};
        block.cdbLength = 6;
        block.timeout = timeoutMs;
        return block;
    }

    const std::shared_ptr<Simulator::SimTrace> trace_ = std::make_shared<Simulator::SimTrace>();
    Usb::InMemoryUsbBackend bus_;
    std::vector<std::shared_ptr<SimulatedCamera>> cameras_;
    std::vector<std::shared_ptr<IOSCSIPeripheralDeviceNub>> cameraNubs_;
};

struct ProbeCase {
    const char* name;
    const char* vendor;
    const char* product;
    // False means the camera is still expected to get a driver, just not the maker's.
    bool taken;
};

// Vendor spelling counts: "QUOR" and "Quor" are taken, "quor" is not. A storage product name turns
// the camera down even when the vendor matches.
const ProbeCase kProbeCases[] = {
    {"MakerCamera", "QUOR", "DSC-RX Camera", true},
    {"MakerMixedCase", "Quor", "DSC-RX Camera", true},
    {"SecondMaker", "YLDE", "DSC-RX Camera", true},
    {"ProductStorage", "QUOR", "Storage Media", false},
    {"ProductMassStorage", "YLDE", "Mass Storage Device", false},
    {"ProductKvt", "Quor", "KVT-100", false},
    {"VendorLowerCase", "quor", "DSC-RX Camera", false},
    {"OtherVendor", "ACME", "DSC-RX Camera", false},
};

class MassStorageProbeTest : public MassStorageCameraTest,
                             public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(MassStorageProbeTest, TheCameraIsTakenByItsInquiryTexts) {
    // This is the second camera on the bus, after the one from SetUp. The driver is expected to be
    // non-null for refused texts too, because the system driver takes those.
    const std::shared_ptr<IOService> driver = PlugCamera(GetParam().vendor, GetParam().product);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->conformsTo("com_quor_driver_dodudaDeviceInfo00"), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(Cameras, MassStorageProbeTest, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One camera state seen from two sides: what execSCSI returns, and what selector eleven writes
// into its reply.
struct OutcomeCase {
    const char* name;
    std::uint8_t opcode;
    unsigned notReady;
    IOReturn execScsiResult;
    std::uint32_t replyResult;
    std::uint32_t replySense;
};

// The low three bytes of replySense are sense key, code and qualifier: 0xFF098183 is 9, 0x81,
// 0x83. A camera that is not ready gives kIOReturnNotReady from execSCSI but plain kIOReturnError
// in the reply, where the sense value tells the cases apart.
const OutcomeCase kOutcomeCases[] = {
    {"Ready", 0x00, 0, kIOReturnSuccess, kIOReturnSuccess, 0},
    {"CameraNotReady", 0x00, 1, kIOReturnNotReady, kIOReturnError, 0xFF098183},
    {"UnknownCommand", 0xC5, 0, kIOReturnError, kIOReturnError, 0xFF052000},
};

class MassStorageOutcomeTest : public MassStorageCameraTest,
                               public ::testing::WithParamInterface<OutcomeCase> {
protected:
    void Prime() {
        CameraFaults faults;
        faults.notReadyCommands = GetParam().notReady;
        Camera().SetFaults(faults);
    }
};

TEST_P(MassStorageOutcomeTest, ExecScsiJudgesTheCamerasStatusAndSense) {
    Prime();
    command_descriptor block = TestUnitReady();
    block.cdb[0] = GetParam().opcode;
    EXPECT_EQ(driver_->execSCSI(&block, nullptr), GetParam().execScsiResult);
}

TEST_P(MassStorageOutcomeTest, SelectorElevenReportsResultAndSenseValue) {
    Prime();
    const io_connect_t connection = OpenedClient();
    Bytes cdb(6, 0);
    cdb[0] = GetParam().opcode;
    DATAS_KERNEL_TO_APP reply{};
    // The call itself succeeds even when the camera refuses the command; the refusal is found in
    // reply.result and reply.sense.
    ASSERT_EQ(Exec(connection, Command(cdb, kQUORDirectionNone), &reply), kIOReturnSuccess);
    EXPECT_EQ(reply.result, GetParam().replyResult);
    EXPECT_EQ(reply.sense, GetParam().replySense);
}

INSTANTIATE_TEST_SUITE_P(Answers, MassStorageOutcomeTest, ::testing::ValuesIn(kOutcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

class MassStorageCdbLengthTest : public MassStorageCameraTest,
                                 public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(MassStorageCdbLengthTest, OnlySupportedLengthsReachTheCamera) {
    const bool supported = GetParam() != 8;
    const io_connect_t connection = OpenedClient();
    // Sixteen zero bytes cover the longest length tried, so overwriting cdbLength alone changes
    // the case and the opcode stays 0x00.
    DATAS_APP_TO_KERNEL command = Command(Bytes(16, 0), kQUORDirectionNone);
    command.cdbLength = GetParam();
    const std::size_t before = CommandsSeen(0x00);
    DATAS_KERNEL_TO_APP reply{};
    ASSERT_EQ(Exec(connection, command, &reply), kIOReturnSuccess);
    EXPECT_EQ(reply.result, supported ? kIOReturnSuccess : kIOReturnError);
    const auto commands = trace_->Entries("scsi-command");
    // Fatal on a mismatch, so that back() below is not called on an empty list.
    ASSERT_EQ(CommandsSeen(0x00), before + (supported ? 1 : 0));
    if (supported) {
        EXPECT_EQ(commands.back().detail, "cdb-length=" + std::to_string(GetParam()) + " out");
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, MassStorageCdbLengthTest, ::testing::Values(6, 10, 12, 16, 8),
                         [](const auto& info) { return std::to_string(info.param); });

struct FaultCase {
    const char* name;
    MassStorageFault fault;
};

class MassStorageFaultTest : public MassStorageCameraTest,
                             public ::testing::WithParamInterface<FaultCase> {};

// A broken answer fails its command, and the transport's reset leaves the camera able to take
// the next one.
TEST_P(MassStorageFaultTest, BrokenAnswerFailsTheCommandAndTheNextOneWorks) {
    CameraFaults faults;
    faults.massStorageFault = GetParam().fault;
    faults.massStorageFaultCount = 1;
    Camera().SetFaults(faults);
    command_descriptor block = TestUnitReady(kShortTimeoutMs);
    EXPECT_EQ(driver_->execSCSI(&block, nullptr), kIOReturnError);
    // A fresh block, so that nothing from the failed command and its short timeout carries over.
    block = TestUnitReady();
    EXPECT_EQ(driver_->execSCSI(&block, nullptr), kIOReturnSuccess);
    EXPECT_EQ(trace_->Entries("bot-fault").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, MassStorageFaultTest,
                         ::testing::Values(FaultCase{"Stall", MassStorageFault::Stall},
                                           FaultCase{"PhaseError", MassStorageFault::PhaseError},
                                           FaultCase{"WrongTag", MassStorageFault::WrongTag},
                                           FaultCase{"WrongSignature",
                                                     MassStorageFault::WrongSignature},
                                           FaultCase{"NoAnswer", MassStorageFault::NoAnswer}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bounded: the camera comes back after its switch delay of a few milliseconds.
bool BackInApplicationMode(SimulatedCamera& camera) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // Both conditions are needed, since the camera leaves the bus during the switch and must
        // be listed again before the caller looks for it.
        if (camera.Mode() == CameraMode::Application && camera.IsPlugged())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(MassStorageCameraTest, ModeSwitchThroughSelectorElevenBringsTheCameraBackInApplicationMode) {
    const io_connect_t connection = OpenedClient();
    Bytes switchBlock(16, 0);
    // Byte 4 of the block selects the mode: 2 switches the camera, while the test below shows 3
    // refused.
    switchBlock[4] = 2;
    const std::uint64_t handle = StagedBuffer(connection, switchBlock);
    DATAS_KERNEL_TO_APP reply{};
    ASSERT_EQ(
        Exec(connection, Command(ModeSwitchCdb(), kQUORDirectionHostToDevice, handle, 16), &reply),
        kIOReturnSuccess);
    EXPECT_EQ(reply.result, kIOReturnSuccess);

    ASSERT_TRUE(BackInApplicationMode(Camera()));
    std::vector<Usb::UsbDeviceInfo> devices;
    ASSERT_EQ(bus_.ListDevices(devices), Usb::UsbResult::Success);
    // One device means the mass-storage identity is gone. The equal serial number then shows it is
    // the same camera, now under its application product ID.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].serialNumber, Camera().Config().serialNumber);
    EXPECT_EQ(devices[0].productId, Camera().Config().applicationProductId);
    EXPECT_EQ(trace_->Entries("unplug").size(), 1u);
}

TEST_F(MassStorageCameraTest, ModeSwitchWithAnotherModeByteIsRefusedAndTheCameraStays) {
    Bytes switchBlock(16, 0);
    switchBlock[4] = 3;
    // Calls execSCSI directly with a buffer of its own, so the error of the refused command is
    // seen as the return value.
    const auto buffer = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, 16);
    buffer->writeBytes(0, switchBlock.data(), switchBlock.size());
    command_descriptor block{};
    const Bytes cdb = ModeSwitchCdb();
    std::copy(cdb.begin(), cdb.end(), block.cdb);
    block.cdbLength = 12;
    block.direction = kQUORDirectionHostToDevice;
    block.timeout = 2000;
    EXPECT_EQ(driver_->execSCSI(&block, buffer), kIOReturnError);
    EXPECT_EQ(Camera().Mode(), CameraMode::MassStorage);
    EXPECT_TRUE(trace_->Entries("mode-switch").empty());
}

} // namespace
