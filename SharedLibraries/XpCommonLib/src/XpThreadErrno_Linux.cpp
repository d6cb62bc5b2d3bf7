/*
 * Translates errno values into thread errors. Each caller lists the codes that have a meaning for
 * its operation and supplies the error for the rest, so one shared switch can serve calls that use
 * the same code differently.
 */
#include "XpErrno_Linux.h"

#include <cerrno>

#include "XpThreadError.h"

XpError XpThreadErrorFromErrno(int error, std::initializer_list<int> toldApart, XpError otherwise) {
    if (!XpErrnoToldApart(error, toldApart)) {
        return otherwise;
    }
    switch (error) {
    case 0:
        return kXpErrSuccess;
    case EBUSY:
    case ETIMEDOUT:
    case EAGAIN:
        return kXpErrThreadBusy;
    case EPERM:
        return kXpErrThreadNotOwner;
    case ENOSYS:
        return kXpErrThreadNotSupported;
    case EINVAL:
        return kXpErrThreadInvalidArgument;
    case ENOTSUP:
        return kXpErrThreadInvalidPriority;
    case EIDRM:
        return kXpErrThreadSemaphoreMissing;
    default:
        return otherwise;
    }
}

XpError xperrFromPthreadErr(int error) {
    // EAGAIN, ENOTSUP and EIDRM are left off this list although the switch has cases for them.
    return XpThreadErrorFromErrno(error, {0, EBUSY, ETIMEDOUT, EPERM, ENOSYS, EINVAL},
                                  kXpErrThreadFailed);
}
