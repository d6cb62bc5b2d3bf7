/*
 * Translates Linux error numbers into UsbResult. Socket errors and transfer statuses have separate
 * tables because the same number differs in meaning: EPIPE is a lost connection on a socket but a
 * stalled endpoint in a transfer.
 */
#include "UsbErrno.h"

#include <cerrno>

namespace Usb {

UsbResult UsbResultFromSocketErrno(int error) {
    switch (error) {
    case 0:
        return UsbResult::Success;
    case ETIMEDOUT:
    case EAGAIN:
    case EINPROGRESS:
        return UsbResult::Timeout;
    case EPIPE:
    case ECONNRESET:
    case ECONNREFUSED:
    case ECONNABORTED:
    case ENOTCONN:
    case EHOSTUNREACH:
    case ENETUNREACH:
        return UsbResult::NoDevice;
    case EINVAL:
    case EMSGSIZE:
        return UsbResult::InvalidParameter;
    default:
        return UsbResult::Io;
    }
}

// Expects zero or a negative errno, so -EPIPE turns into EPIPE and gives Stall. Numbers without a
// case become Io.
UsbResult UsbResultFromTransferStatus(int negatedErrno) {
    switch (-negatedErrno) {
    case 0:
        return UsbResult::Success;
    case EPIPE:
        return UsbResult::Stall;
    // An unlinked transfer ends with one of these, unlike a socket, where ECONNRESET means the
    // peer has gone.
    case ECONNRESET:
    case ENOENT:
        return UsbResult::Cancelled;
    case ESHUTDOWN:
    case ENODEV:
        return UsbResult::NoDevice;
    case ETIMEDOUT:
        return UsbResult::Timeout;
    case EOVERFLOW:
        return UsbResult::Overflow;
    case EPROTO:
    case EILSEQ:
        return UsbResult::Malformed;
    case EINVAL:
        return UsbResult::InvalidParameter;
    default:
        return UsbResult::Io;
    }
}

} // namespace Usb
