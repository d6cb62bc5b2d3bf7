#pragma once

#include "UsbResult.h"

namespace Usb {

// System error numbers as bus results, in two families because the same number means
// different things: a broken socket (EPIPE: the link is gone) and the status of a transfer
// that a Linux-side peer reports as a negated errno (EPIPE: the endpoint stalled).
UsbResult UsbResultFromSocketErrno(int error);
UsbResult UsbResultFromTransferStatus(int negatedErrno);

} // namespace Usb
