#pragma once

#include "XpError.h"

// Result codes of a tunnelled TCP connection (family 0xC5xx). 0xC505 to 0xC52E name one
// networking error each; convertError gives them.
constexpr XpError kTcpErrUnknown = 0xC501;      // a networking error without a code of its own
constexpr XpError kTcpErrNotConnected = 0xC502; // no address, or the proxy refused the tunnel
constexpr XpError kTcpErrInvalidState = 0xC503; // not allowed in the connection's state
constexpr XpError kTcpErrTimeout = 0xC504;
constexpr XpError kTcpErrEndOfFile = 0xC52C; // the peer closed the connection
