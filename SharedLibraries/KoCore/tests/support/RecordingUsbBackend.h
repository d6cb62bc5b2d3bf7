#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "UsbBackend.h"

// A bus seen through a tap: everything the host writes to a device's bulk endpoints is kept,
// so a test reads the PTP containers exactly as they went out.
class RecordingUsbBackend : public Usb::UsbBackend {
public:
    struct Container {
        std::uint16_t type; // 1 command, 2 data
        std::uint16_t code;
        std::vector<std::uint8_t> payload;
    };

    explicit RecordingUsbBackend(Usb::UsbBackend& bus);

    Usb::UsbResult ListDevices(std::vector<Usb::UsbDeviceInfo>& devices) override;
    Usb::UsbResult Open(const std::string& deviceId,
                        std::unique_ptr<Usb::UsbDeviceHandle>& handle) override;

    // The host's bulk-out bytes so far, cut into PTP containers.
    std::vector<Container> Containers() const;
    // The payload of every data container of the operation, in order.
    std::vector<std::vector<std::uint8_t>> DataOf(std::uint16_t operation) const;

    void Record(const std::uint8_t* data, std::size_t length);

private:
    Usb::UsbBackend& bus_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> written_;
};
