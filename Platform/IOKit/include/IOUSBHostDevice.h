#pragma once

#include "IOService.h"
#include "UsbBackend.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The registry's entry for one device on the USB bus. Its class conforms to both names a
// USB device is matched by ("IOUSBHostDevice" and the older "IOUSBDevice"), so callers find
// it whichever name they choose. Requests on endpoint 0 go through the connection the
// entry holds (a mass-storage device's, opened when it was published) or, for a device
// nobody in this process holds, through a connection made for the one request.
class IOUSBHostDevice : public IOService {
public:
    static const OSMetaClass gMetaClass;
    static constexpr unsigned kRequestTimeoutMs = 2000;

    IOUSBHostDevice(Usb::UsbBackend& bus, Usb::UsbDeviceInfo info);

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }

    const Usb::UsbDeviceInfo& deviceInfo() const { return info_; }
    void holdConnection(std::shared_ptr<Usb::UsbDeviceHandle> connection);

    // One control transfer; `actual` receives the bytes moved. kIOReturnNotAttached once
    // the device has left the bus.
    IOReturn deviceRequest(const Usb::UsbSetup& setup, std::uint8_t* data, std::size_t* actual);
    // The serial number's string index from the device descriptor (asked once); 0 when the
    // device has none or does not answer.
    std::uint8_t serialNumberStringIndex();

private:
    Usb::UsbBackend& bus_;
    const Usb::UsbDeviceInfo info_;
    std::mutex mutex_;
    std::shared_ptr<Usb::UsbDeviceHandle> connection_;
    bool serialIndexRead_ = false;
    std::uint8_t serialIndex_ = 0;
};

// The class name of the older USB family, which IOUSBHostDevice also answers to.
extern const OSMetaClass gIOUSBDeviceMetaClass;
