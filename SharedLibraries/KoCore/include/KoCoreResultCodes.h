#pragma once

#include "XpError.h"

// Result codes of the core controller beyond the shared general ones.
constexpr XpError kKoErrOtherInstance = 0xC001; // another instance holds the camera

// Decoding and encoding of camera messages.
constexpr XpError kIdcpErrNotInterpretable = 0xC802;
constexpr XpError kIdcpErrProtocol = 0xC803; // version not supported, or too few protocols
constexpr XpError kIdcpErrUnknownCommand = 0xC804;
constexpr XpError kIdcpErrInconsistent = 0xC806; // a length or connection identifier disagrees
constexpr XpError kIdcpErrCommandNotMade = 0xC807;
