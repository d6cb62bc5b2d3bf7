/*
 * Looks backends up by name in a fixed table of factory functions and creates them, either a new
 * one owned by the caller or a single shared one built from the first entry.
 */
#include "UsbBackendTable.h"

#include "UsbIpBackend.h"

#include <cstdlib>

namespace Usb {
namespace {

struct BackendEntry {
    const char* name;
    std::unique_ptr<UsbBackend> (*create)();
};

std::unique_ptr<UsbBackend> CreateUsbIp() {
    return std::make_unique<UsbIpBackend>(
        UsbIpBackend::ServersFromSetting(std::getenv("KORVEX_USBIP")));
}

// A real host-controller backend joins here, before or after the USB/IP one.
const BackendEntry kBackends[] = {
    {"usbip", &CreateUsbIp},
};

} // namespace

std::unique_ptr<UsbBackend> CreateUsbBackend(const std::string& name) {
    for (const BackendEntry& entry : kBackends) {
        if (name == entry.name) {
            return entry.create();
        }
    }
    return nullptr;
}

// Built on first use and released from its unique_ptr on purpose: it is not destroyed at exit, so
// the reference stays valid during static destruction too.
UsbBackend& SystemUsbBackend() {
    static UsbBackend* const backend = kBackends[0].create().release();
    return *backend;
}

} // namespace Usb
