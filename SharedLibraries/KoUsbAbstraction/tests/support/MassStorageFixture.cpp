/*
 * Builds the surroundings of a KoUsbAbstraction test and takes them down again. SetUp installs the
 * registry, the extension and an empty mount table before it initialises the library, and TearDown
 * finalises the library while they are still in place. The helpers in between plug cameras, bring
 * the library to a counted or opened state and read back names and log lines.
 */
#include "support/MassStorageFixture.h"

#include "IOKitUserRegistry.h"
#include "IOUSBHostFamily.h"
#include "QUORDeviceType03.h"

#include <algorithm>
#include <functional>

namespace {

// Goes depth first, an entry before its children. Media without a BSD name are skipped, but what
// lies below them is still visited.
void CollectDiskNames(const IORegistryEntry& entry, std::vector<std::string>& names) {
    for (const auto& child : entry.getChildEntries()) {
        if (child->conformsTo("IOMedia")) {
            if (const auto name =
                    std::dynamic_pointer_cast<OSString>(child->getProperty("BSD Name")))
                names.push_back(name->getCStringNoCopy());
        }
        CollectDiskNames(*child, names);
    }
}

} // namespace

void MassStorageFixture::SetUp() {
    system_ = std::make_shared<IOKitSystem>(bus_);
    IOPersonality personality = QUORDeviceType03::Personality();
    // The factory holds its own reference to the record, so a user client can still add calls
    // whenever it is created.
    personality.makeUserClient = [calls = calls_] {
        return std::make_shared<RecordingUserClient>(calls);
    };
    system_->LoadExtension(personality);
    IOKitSystem::Install(system_);
    UseMountTable({});
    ASSERT_EQ(KoUsbAbstraction::Initialize(), 0u);
}

void MassStorageFixture::TearDown() {
    KoUsbAbstraction::Finalize();
    // The limit belongs to the library and not to the fixture, so a value set by one test would
    // carry over to the next.
    KoUsbAbstraction::SetUnmountWaitLimit(std::chrono::seconds(30));
    DASetMountTable(nullptr);
    IOKitSystem::Install(nullptr);
    system_.reset();
    for (const auto& camera : cameras_)
        camera->Unplug();
}

std::shared_ptr<Simulator::SimulatedCamera>
MassStorageFixture::PlugCamera(const std::string& serial, const char* scsiVendor) {
    Simulator::CameraConfig config;
    config.serialNumber = serial;
    config.mode = Simulator::CameraMode::MassStorage;
    config.scsiVendor = scsiVendor;
    config.scsiProduct = "DSC-RX Camera";
    config.switchDelayMs = 10;
    auto camera = Simulator::SimulatedCamera::Create(config, trace_);
    camera->PlugInto(bus_);
    cameras_.push_back(camera);
    return camera;
}

unsigned MassStorageFixture::Count() {
    EXPECT_EQ(KoUsbAbstraction::SetVidPid({KoVidPid(kVendor, kMassStorageProduct)}), 0u);
    // 99 makes an unwritten count stand out.
    unsigned count = 99;
    EXPECT_EQ(KoUsbAbstraction::GetDeviceCount(&count), 0u);
    return count;
}

void MassStorageFixture::CountAndOpen() {
    ASSERT_EQ(Count(), 1u);
    ASSERT_EQ(KoUsbAbstraction::OpenDevice(), 0u);
    // Drops the open call, so that a test sees only the calls it causes itself.
    calls_->Take();
}

std::vector<std::string> MassStorageFixture::DiskNames() {
    std::vector<std::string> names;
    CollectDiskNames(*system_->Registry().getRoot(), names);
    return names;
}

void MassStorageFixture::UseMountTable(std::vector<DAMountedVolume> volumes,
                                       std::map<std::string, int> errors) {
    mountTable_ = std::make_shared<FakeMountTable>(std::move(volumes), std::move(errors));
    DASetMountTable(mountTable_);
}

std::size_t MassStorageFixture::LogLinesWith(const std::string& text) {
    const std::vector<std::string> lines = log_.Lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}
