#pragma once

#include "IORegistry.h"
#include "IOUSBHostFamily.h"
#include "UsbBackend.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

// What stands in for the kernel's I/O Kit in this process: one registry with the system's
// own drivers and the extensions loaded into it, and the USB family that keeps its devices
// those of one bus. The user-side calls (matching, iteration, properties) see the current
// one, whose USB devices they bring up to date before they look.
class IOKitSystem {
public:
    explicit IOKitSystem(Usb::UsbBackend& bus);
    ~IOKitSystem();

    IOKitSystem(const IOKitSystem&) = delete;
    IOKitSystem& operator=(const IOKitSystem&) = delete;

    // The current one; made on first use over the process's USB backend.
    static std::shared_ptr<IOKitSystem> Current();
    // Puts another in place (tests use their own bus); nothing brings back the default.
    static void Install(std::shared_ptr<IOKitSystem> system);

    IORegistry& Registry() { return registry_; }
    // Loads a driver bundle's personality once: a bundle already loaded is left as it is.
    // Devices published afterwards are matched with it.
    void LoadExtension(const IOPersonality& personality);
    void PublishUsbDevices();

private:
    IORegistry registry_;
    IOUSBHostFamily usb_;
    std::mutex mutex_;
    std::set<std::string> loadedBundles_;
};
