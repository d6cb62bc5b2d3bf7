#pragma once

#include "XpError.h"

// Result codes of the core controller beyond the shared general ones.
constexpr XpError kKoErrOtherInstance = 0xC001; // another instance holds the camera

// Answers of the camera side that the download sequence tells apart.
constexpr XpError kKoErrDeviceBusy = 0xC10C;
constexpr XpError kKoErrGvrRunning = 0xC901;   // the desktop program GVR runs
constexpr XpError kKoErrHpxAccessing = 0xC902; // the desktop program HPX holds the media

// Decoding and encoding of camera messages.
constexpr XpError kIdcpErrNotInterpretable = 0xC802;
constexpr XpError kIdcpErrProtocol = 0xC803; // version not supported, or too few protocols
constexpr XpError kIdcpErrUnknownCommand = 0xC804;
constexpr XpError kIdcpErrInconsistent = 0xC806; // a length or connection identifier disagrees
constexpr XpError kIdcpErrCommandNotMade = 0xC807;
