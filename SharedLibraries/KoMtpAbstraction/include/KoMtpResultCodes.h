#pragma once

#include "XpError.h"

// Result codes of camera access beyond the shared general ones.
constexpr XpError kMtpErrRetryOver = 0xC103;      // busy or unanswered through every retry
constexpr XpError kMtpErrNotOpenForSend = 0xC105; // no camera open, or it left the bus
constexpr XpError kMtpErrDeviceChanged = 0xC108;  // the counted camera is gone or replaced
constexpr XpError kMtpErrNoDevice = 0xC109;       // the last updating count found none
constexpr XpError kMtpErrAlreadyOpen = 0xC10A;
constexpr XpError kMtpErrNotOpenForClose = 0xC10B;
constexpr XpError kMtpErrDeviceBusy = 0xC10C; // another program holds the camera
