/*
 * Reads an entry's dates with statx and sets them with utimensat, converting between XpDateTime
 * and POSIX seconds.
 */
#include "XpFileDates_Linux.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "XpFileError.h"

namespace {

void fill(XpDateTime* date, const statx_timestamp& stamp) {
    if (date != nullptr) {
        *date = XpDateTime(static_cast<long>(stamp.tv_sec));
    }
}

timespec timeOf(const XpDateTime* date) {
    timespec result{};
    if (date == nullptr) {
        // UTIME_OMIT makes utimensat leave this time as it is, so one date can be set without
        // reading the other first.
        result.tv_nsec = UTIME_OMIT;
    } else {
        result.tv_sec = static_cast<long>(*date);
    }
    return result;
}

} // namespace

namespace XpFileDates {

XpError Get(const XpStringT<char>& path, XpDateTime* created, XpDateTime* modified,
            XpDateTime* accessed) {
    struct statx status {};
    if (statx(AT_FDCWD, path.GetBuffer(), 0, STATX_BTIME | STATX_MTIME | STATX_ATIME, &status) !=
        0) {
        return kXpErrFileNotFound;
    }
    // The mask tells which fields the file system really supplied; without this test a missing
    // creation date would be read as if it were set.
    fill(created, (status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime : status.stx_mtime);
    fill(modified, status.stx_mtime);
    fill(accessed, status.stx_atime);
    return kXpErrSuccess;
}

XpError Set(const XpStringT<char>& path, const XpDateTime* created, const XpDateTime* modified,
            const XpDateTime* accessed) {
    // Both dates are checked before the single utimensat call, so an invalid one cannot leave the
    // other changed.
    if ((modified != nullptr && !modified->IsValid()) ||
        (accessed != nullptr && !accessed->IsValid())) {
        return kXpErrGeneric;
    }
    if (modified != nullptr || accessed != nullptr) {
        // utimensat expects the access time first, then the modification time.
        const timespec times[2] = {timeOf(accessed), timeOf(modified)};
        if (utimensat(AT_FDCWD, path.GetBuffer(), times, 0) != 0) {
            return kXpErrGeneric;
        }
    }
    return created != nullptr ? kXpErrGeneric : kXpErrSuccess;
}

} // namespace XpFileDates
