/*
 * Translates errno values into the file result codes, but only those that the calling operation
 * names.
 */
#include "XpErrno_Linux.h"

#include <cerrno>

#include "XpFileError.h"

XpError XpFileErrorFromErrno(int error, std::initializer_list<int> toldApart, XpError otherwise) {
    // The list comes before the table: EROFS with only ENOENT listed gives the fallback, although
    // the table has a code for EROFS.
    if (!XpErrnoToldApart(error, toldApart)) {
        return otherwise;
    }
    switch (error) {
    case EBADF:
    case EACCES:
    case EROFS:
        return kXpErrFileAccessDenied;
    case EEXIST:
        return kXpErrFileAlreadyExists;
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return kXpErrFileBadPath;
    case EINVAL:
        return kXpErrFileInvalidArgument;
    case EMFILE:
        return kXpErrFileTooManyOpen;
    case ENOSPC:
        return kXpErrFileNoSpace;
    case ENOTEMPTY:
        return kXpErrFileDirNotEmpty;
    case ENOENT:
        return kXpErrFileNotFound;
    default:
        return otherwise;
    }
}
