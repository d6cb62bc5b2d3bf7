#pragma once

#include "XpError.h"

// The camera's PTP answers as result codes of the camera request controller.
constexpr XpError kMtpRspErrGeneral = 0xC401; // a response without a code of its own here
constexpr XpError kMtpRspErrSessionNotOpen = 0xC402;
constexpr XpError kMtpRspErrNotSupported = 0xC403;
constexpr XpError kMtpRspErrInvalidTransaction = 0xC404; // also: parameter not supported
constexpr XpError kMtpRspErrInvalidFormat = 0xC405;
constexpr XpError kMtpRspErrAccessDenied = 0xC406;
constexpr XpError kMtpRspErrDeviceBusy = 0xC407;
constexpr XpError kMtpRspErrCancelled = 0xC408;
constexpr XpError kMtpRspErrNoMessage = 0xC409; // the camera has no message waiting
constexpr XpError kMtpRspErrCameraBusy = 0xC40A;
constexpr XpError kMtpRspErrVendorA806 = 0xC40B;
constexpr XpError kMtpRspErrVendorA809 = 0xC40C;
