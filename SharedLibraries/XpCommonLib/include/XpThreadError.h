#pragma once

#include "XpError.h"

// Result codes of threads and synchronisation objects (family 0x82xx).
constexpr XpError kXpErrThreadFailed = 0x8200;   // any other failure
constexpr XpError kXpErrThreadBusy = 0x8201;     // busy, or the time-out passed
constexpr XpError kXpErrThreadNotOwner = 0x8202; // released by a thread that does not hold it
constexpr XpError kXpErrThreadNotSupported = 0x8203;
constexpr XpError kXpErrThreadSemaphoreMissing =
    0x8204; // inter-process semaphore missing or removed
constexpr XpError kXpErrThreadJoinSelf = 0x8205;
constexpr XpError kXpErrThreadInvalidArgument = 0x8206;
constexpr XpError kXpErrThreadInvalidPriority = 0x8207;

// Maps an error number of the POSIX thread library to a result code.
XpError xperrFromPthreadErr(int error);
