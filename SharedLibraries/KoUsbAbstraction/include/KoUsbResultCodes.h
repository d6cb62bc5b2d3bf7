#pragma once

#include "XpError.h"

// Result codes of USB mass-storage access beyond the shared general ones.
constexpr XpError kUsbErrNotSupported = 0x8001;
constexpr XpError kUsbErrUnmountRefused = 0x8003; // refused, no session, or no answer in time
constexpr XpError kUsbErrBadArgument = 0x8004;    // also a CDB of a length no device takes
constexpr XpError kUsbErrNoConnection = 0x8101;   // no device, or it is not open
constexpr XpError kUsbErrDeviceChanged = 0x8105;  // not found unchanged since the count
constexpr XpError kUsbErrAlreadyOpen = 0x8107;
constexpr XpError kUsbErrOpenFailed = 0x810D;
constexpr XpError kUsbErrCloseFailed = 0x810E;
