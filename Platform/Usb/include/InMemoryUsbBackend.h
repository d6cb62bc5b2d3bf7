#pragma once

#include "UsbBackend.h"
#include "UsbGadget.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Usb {

// A bus inside the process for unit tests: gadgets (for instance the simulated camera's
// devices) are plugged in and the layers above reach them through the same UsbBackend
// interface as over USB/IP, with no socket in between. Device ids are "memory-<n>", a new
// n for every plug.
class InMemoryUsbBackend : public UsbBackend, public UsbGadgetBus {
public:
    InMemoryUsbBackend();
    ~InMemoryUsbBackend() override;

    UsbResult ListDevices(std::vector<UsbDeviceInfo>& devices) override;
    UsbResult Open(const std::string& deviceId, std::unique_ptr<UsbDeviceHandle>& handle) override;

    std::string Plug(std::shared_ptr<UsbGadget> gadget) override;
    void Unplug(const std::string& port) override;

    struct Port; // shared with the handles, which outlive an unplug

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Port>> ports_;
    unsigned nextPort_ = 1;
};

} // namespace Usb
