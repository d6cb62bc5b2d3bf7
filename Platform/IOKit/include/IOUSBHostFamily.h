#pragma once

#include "IORegistry.h"
#include "IOSCSIPeripheralDeviceNub.h"
#include "IOUSBHostDevice.h"
#include "UsbBackend.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

// A disk's entry below the block-storage driver that took it; its "BSD Name" names the
// whole disk.
class IOMedia : public IOService {
public:
    static const OSMetaClass gMetaClass;

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }
};

// The USB family: keeps the registry's USB devices those of one bus. Every device gets an
// IOUSBHostDevice entry below the root; a mass-storage device (SCSI over Bulk-Only
// Transport) is opened and its logical unit becomes a SCSI nub below the device's
// interface, on which the registry's drivers are matched, and a disk with a BSD name below
// the block-storage driver that takes it. A device that leaves the bus is terminated with
// everything below it.
class IOUSBHostFamily {
public:
    static constexpr std::uint32_t kInquiryTimeoutMs = 2000;

    IOUSBHostFamily(Usb::UsbBackend& bus, IORegistry& registry);
    ~IOUSBHostFamily(); // terminates the devices it published

    IOUSBHostFamily(const IOUSBHostFamily&) = delete;
    IOUSBHostFamily& operator=(const IOUSBHostFamily&) = delete;

    // Looks at the bus once and brings the registry up to date. A bus that cannot be listed
    // leaves the registry as it is.
    void Synchronize();

    // Registers the nub below the provider and, when a block-storage driver (peripheral
    // device type 00) takes it, gives that driver its disk. The BSD names are "disk2",
    // "disk3", ... in the other platform's style, which Linux never gives a block device: a
    // camera's disk can never name one of the machine's own. Returns the driver.
    static std::shared_ptr<IOService>
    PublishDisk(IORegistry& registry, const std::shared_ptr<IOSCSIPeripheralDeviceNub>& nub,
                const std::shared_ptr<IOService>& provider);

private:
    void Publish(const Usb::UsbDeviceInfo& info);
    void PublishStorage(const std::shared_ptr<IOUSBHostDevice>& device);

    Usb::UsbBackend& bus_;
    IORegistry& registry_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<IOUSBHostDevice>> devices_;
    // Mass-storage devices that could not be opened yet.
    std::set<std::string> storagePending_;
};
