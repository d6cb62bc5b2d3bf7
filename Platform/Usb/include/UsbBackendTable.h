#pragma once

#include "UsbBackend.h"

#include <memory>
#include <string>

namespace Usb {

// The backends this build knows, by name, in the way one table lists the operating-system
// backends of a USB library: "usbip" (the USB/IP client, servers from KORVEX_USBIP).
// Nothing for an unknown name. The in-memory bus is made directly by the tests that use it.
std::unique_ptr<UsbBackend> CreateUsbBackend(const std::string& name);

// The backend of the process: the first entry of the table, made on first use and kept
// until the process ends (stand-in threads still running at exit may use it).
UsbBackend& SystemUsbBackend();

} // namespace Usb
