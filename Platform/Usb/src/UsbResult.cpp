/*
 * Turns a result code into a short fixed text that the caller need not free.
 */
#include "UsbResult.h"

namespace Usb {

const char* UsbResultName(UsbResult result) {
    switch (result) {
    case UsbResult::Success:
        return "success";
    case UsbResult::Timeout:
        return "timeout";
    case UsbResult::Cancelled:
        return "cancelled";
    case UsbResult::NoDevice:
        return "no device";
    case UsbResult::Stall:
        return "stall";
    case UsbResult::Overflow:
        return "overflow";
    case UsbResult::Malformed:
        return "malformed";
    case UsbResult::NotFound:
        return "not found";
    case UsbResult::Busy:
        return "busy";
    case UsbResult::InvalidParameter:
        return "invalid parameter";
    case UsbResult::Io:
        return "i/o error";
    }
    // Reached only by a value outside the listed cases. With no default label, a compiler can warn
    // when a new result lacks its text.
    return "unknown";
}

} // namespace Usb
