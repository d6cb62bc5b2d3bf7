#pragma once

namespace Usb {

// The outcome of every bus operation. Backends turn their own failures (socket errors, the
// status of a transfer as the far side reports it) into these codes in one place each.
enum class UsbResult {
    Success,
    Timeout,          // the time-out passed before the transfer completed
    Cancelled,        // Cancel() ended the transfer
    NoDevice,         // the device is gone (unplugged, its connection closed)
    Stall,            // the device refused the request (endpoint halted)
    Overflow,         // the device sent more than the buffer holds
    Malformed,        // the far side sent something that breaks the protocol or a cap
    NotFound,         // no such device on the bus
    Busy,             // the device is held by another connection
    InvalidParameter, // the caller's request is not a valid transfer
    Io,               // any other failure of the link
};

// A short English name ("timeout", "no device", ...) for logs and test messages.
const char* UsbResultName(UsbResult result);

} // namespace Usb
