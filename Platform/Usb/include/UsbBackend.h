#pragma once

#include "UsbDeviceHandle.h"
#include "UsbResult.h"
#include "UsbTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace Usb {

// One kind of bus: the USB/IP client, the in-memory bus of the unit tests, later a real
// host controller. Everything above it (the image-capture and IOKit stand-ins) sees devices
// only through this interface. Both operations may be called from any thread.
class UsbBackend {
public:
    virtual ~UsbBackend() = default;

    // Fills `devices` with every device attached now. A bus that cannot be reached because
    // nothing is attached to it (no server listening) is an empty bus, not a failure.
    virtual UsbResult ListDevices(std::vector<UsbDeviceInfo>& devices) = 0;

    // Opens the device that ListDevices named `deviceId`. NotFound when it is no longer on
    // the bus (a re-plugged device has a new id); Busy when another connection holds it.
    virtual UsbResult Open(const std::string& deviceId,
                           std::unique_ptr<UsbDeviceHandle>& handle) = 0;
};

} // namespace Usb
