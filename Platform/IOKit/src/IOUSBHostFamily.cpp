/*
 * Keeps the registry in step with the USB bus and builds the storage stack for mass-storage
 * devices. Synchronize terminates devices that have gone, publishes new ones and retries storage
 * that could not be opened before. For a bulk-only SCSI interface the resulting chain is device,
 * interface, nub, driver, media, each attached to the one before, so terminating the device takes
 * down the rest. The family's mutex is held throughout a pass and covers the device map and the
 * pending set.
 */
#include "IOUSBHostFamily.h"

#include "BulkOnlyTransport.h"
#include "IOSCSIPeripheralDeviceType00.h"
#include "UsbBulkOnlyPipes.h"

#include <atomic>
#include <set>
#include <vector>

const OSMetaClass IOMedia::gMetaClass("IOMedia", &IOService::gMetaClass);

namespace {

const OSMetaClass gIOUSBHostInterfaceMetaClass("IOUSBHostInterface", &IOService::gMetaClass);

class IOUSBHostInterface : public IOService {
public:
    const OSMetaClass* getMetaClass() const override { return &gIOUSBHostInterfaceMetaClass; }
};

constexpr std::uint8_t kSubClassScsi = 0x06;
constexpr std::uint8_t kProtocolBulkOnly = 0x50;

struct BulkOnlyInterface {
    std::uint8_t number = 0;
    std::uint8_t bulkIn = 0;
    std::uint8_t bulkOut = 0;
};

bool FindBulkOnlyInterface(const Usb::UsbDeviceInfo& info, BulkOnlyInterface& found) {
    for (const Usb::UsbInterfaceInfo& interface : info.interfaces) {
        if (interface.interfaceClass != Usb::kClassMassStorage ||
            interface.interfaceSubClass != kSubClassScsi ||
            interface.interfaceProtocol != kProtocolBulkOnly)
            continue;
        // Resets both endpoints for each candidate. If interface 0 has only bulk-in 0x81 and
        // interface 1 has 0x82 and 0x03, the result is interface 1 with its own pair, with nothing
        // left over from interface 0.
        found = {interface.number, 0, 0};
        for (const Usb::UsbEndpointInfo& endpoint : interface.endpoints) {
            if (endpoint.TransferType() != Usb::kTransferTypeBulk)
                continue;
            (endpoint.IsIn() ? found.bulkIn : found.bulkOut) = endpoint.address;
        }
        // Both directions are needed; zero means that no endpoint was found.
        if (found.bulkIn != 0 && found.bulkOut != 0)
            return true;
    }
    return false;
}

// The counter is shared by the whole process and only goes up: disk2, disk3 and so on. A name is
// not given out again when its disk disappears.
std::string NextBsdName() {
    static std::atomic<unsigned> next{2};
    return "disk" + std::to_string(next++);
}

} // namespace

IOUSBHostFamily::IOUSBHostFamily(Usb::UsbBackend& bus, IORegistry& registry)
    : bus_(bus), registry_(registry) {}

IOUSBHostFamily::~IOUSBHostFamily() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : devices_)
        entry.second->terminate();
}

void IOUSBHostFamily::Synchronize() {
    std::vector<Usb::UsbDeviceInfo> listed;
    // A failed listing leaves the registry as it is, rather than treating every device as
    // unplugged.
    if (bus_.ListDevices(listed) != Usb::UsbResult::Success)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<std::string> present;
    for (const Usb::UsbDeviceInfo& info : listed)
        present.insert(info.id);
    for (auto entry = devices_.begin(); entry != devices_.end();) {
        if (present.count(entry->first) != 0) {
            ++entry;
            continue;
        }
        entry->second->terminate();
        // The key belongs to the map entry, so it has to be used before that entry is erased.
        storagePending_.erase(entry->first);
        entry = devices_.erase(entry);
    }
    for (const Usb::UsbDeviceInfo& info : listed) {
        if (devices_.count(info.id) == 0) {
            Publish(info);
        } else if (storagePending_.count(info.id) != 0) {
            PublishStorage(devices_[info.id]);
        }
    }
}

void IOUSBHostFamily::Publish(const Usb::UsbDeviceInfo& info) {
    auto device = std::make_shared<IOUSBHostDevice>(bus_, info);
    // The device is registered before its storage, because the interface is attached below it.
    registry_.registerService(device, registry_.getRoot());
    devices_[info.id] = device;
    PublishStorage(device);
}

void IOUSBHostFamily::PublishStorage(const std::shared_ptr<IOUSBHostDevice>& device) {
    const std::string& id = device->deviceInfo().id;
    BulkOnlyInterface storage;
    if (!FindBulkOnlyInterface(device->deviceInfo(), storage))
        return;
    std::unique_ptr<Usb::UsbDeviceHandle> opened;
    // Held elsewhere for now (another host on the server): tried again at the next look.
    if (bus_.Open(id, opened) != Usb::UsbResult::Success) {
        // Synchronize calls this method again for as long as the id stays in this set.
        storagePending_.insert(id);
        return;
    }
    storagePending_.erase(id);
    std::shared_ptr<Usb::UsbDeviceHandle> connection = std::move(opened);
    // The device and the bulk pipes share one handle, so control requests work without a second
    // open while storage is in use.
    device->holdConnection(connection);
    auto interface = std::make_shared<IOUSBHostInterface>();
    interface->setProperty("bInterfaceNumber", storage.number, 8);
    registry_.registerService(interface, device);
    auto pipes = std::make_shared<UsbBulkOnlyPipes>(connection, storage.number, storage.bulkIn,
                                                    storage.bulkOut);
    auto nub = IOSCSIPeripheralDeviceNub::withInquiry(
        std::make_shared<BulkOnlyTransport>(std::move(pipes)), kInquiryTimeoutMs);
    // Null means the inquiry failed; the interface then stays published without a disk below it.
    if (nub != nullptr)
        PublishDisk(registry_, nub, interface);
}

std::shared_ptr<IOService>
IOUSBHostFamily::PublishDisk(IORegistry& registry,
                             const std::shared_ptr<IOSCSIPeripheralDeviceNub>& nub,
                             const std::shared_ptr<IOService>& provider) {
    // Null when no driver matched or started. The caller receives the driver in the other cases,
    // even if it is not a disk driver and no media is created.
    std::shared_ptr<IOService> driver = registry.registerService(nub, provider);
    if (driver != nullptr &&
        driver->conformsTo(IOSCSIPeripheralDeviceType00::gMetaClass.getClassName())) {
        auto media = std::make_shared<IOMedia>();
        media->setProperty("BSD Name", NextBsdName().c_str());
        // Marks the media as the entire disk rather than a partition.
        media->setProperty("Whole", 1, 8);
        registry.registerService(media, driver);
    }
    return driver;
}
