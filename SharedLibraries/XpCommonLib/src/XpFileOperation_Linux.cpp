/*
 * Carries out the basic file operations with POSIX calls and turns errno into result codes.
 * Existence tests go through stat, which follows links, so a link counts as what it points to.
 * Removing, making folders and renaming first ask IsDeviceAvailable and give
 * kXpErrFileVolumeUnavailable when the volume does not answer. Each operation names the errors it
 * tells apart, and the rest become its own fallback code.
 */
#include "XpFileOperation.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "XpErrno_Linux.h"
#include "XpPathUtil.h"

namespace {

namespace fs = std::filesystem;

bool statOf(const XpStringT<char>& path, struct stat& status) {
    // An empty path counts as missing, and so does a link whose target is gone.
    return !path.IsEmpty() && stat(path.GetBuffer(), &status) == 0;
}

// Across volumes a move is a copy (links stay links) and the removal of the source; a
// copy that fails is taken back.
XpError moveAcrossVolumes(const char* from, const char* to) {
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        // A separate variable, as a failed clean-up does not change the result.
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return kXpErrFileRenameFailed;
    }
    // When the source cannot be removed completely, the copy stays at the target although the move
    // is reported as failed.
    fs::remove_all(from, error);
    return error ? kXpErrFileRenameFailed : kXpErrSuccess;
}

} // namespace

bool XpFileOperation::IsPathAvailable(const XpStringT<char>& path, bool* isDir) {
    struct stat status {};
    const bool exists = statOf(path, status);
    if (isDir != nullptr) {
        *isDir = exists && S_ISDIR(status.st_mode);
    }
    return exists;
}

bool XpFileOperation::IsFileAvailable(const XpStringT<char>& path) {
    bool isDir = false;
    return IsPathAvailable(path, &isDir) && !isDir;
}

bool XpFileOperation::IsDirAvailable(const XpStringT<char>& path) {
    bool isDir = false;
    return IsPathAvailable(path, &isDir) && isDir;
}

bool XpFileOperation::IsReadOnly(const XpStringT<char>& path) {
    struct stat status {};
    // Looks at the owner's write bit alone; a path that cannot be examined is not read-only.
    return statOf(path, status) && (status.st_mode & S_IWUSR) == 0;
}

XpError XpFileOperation::SetReadOnly(const XpStringT<char>& path, bool readOnly) {
    struct stat status {};
    if (!statOf(path, status)) {
        return kXpErrFileAttributeFailed;
    }
    // Only the owner's write bit changes: 0644 becomes 0444 and back again. The mask in the next
    // line drops the file type that st_mode also holds, so 0100444 is passed on as 0444.
    const mode_t mode = readOnly ? (status.st_mode & ~S_IWUSR) : (status.st_mode | S_IWUSR);
    return chmod(path.GetBuffer(), mode & 07777) == 0 ? kXpErrSuccess : kXpErrFileAttributeFailed;
}

XpError XpFileOperation::CreateNewFile(const XpStringT<char>& path) {
    // O_EXCL makes the test and the creation one step and fails if the name exists.
    // CreateTempFile, IsDirWritable and CopyFileSafely rely on this to know that the file is
    // theirs.
    const int fd = open(path.GetBuffer(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        close(fd);
        return kXpErrSuccess;
    }
    return XpFileErrorFromErrno(errno, {EACCES, EEXIST, EINVAL, EMFILE, ENOSPC}, kXpErrFileFailed);
}

XpError XpFileOperation::removeFile(const XpStringT<char>& path) {
    if (!IsDeviceAvailable(path)) {
        return kXpErrFileVolumeUnavailable;
    }
    if (unlink(path.GetBuffer()) == 0) {
        return kXpErrSuccess;
    }
    // A file already gone is told apart, so callers can treat it differently from one that could
    // not be removed.
    return XpFileErrorFromErrno(errno, {ENOENT}, kXpErrFileRemoveFailed);
}

XpError XpFileOperation::removeDir(const XpStringT<char>& path) {
    if (!IsDeviceAvailable(path)) {
        return kXpErrFileVolumeUnavailable;
    }
    if (rmdir(path.GetBuffer()) == 0) {
        return kXpErrSuccess;
    }
    const int error = errno;
    // What some systems say for a folder that is not empty.
    if (error == EEXIST) {
        return kXpErrFileDirNotEmpty;
    }
    return XpFileErrorFromErrno(error, {EACCES, EROFS, ENOTEMPTY}, kXpErrFileRemoveFailed);
}

XpError XpFileOperation::MakeDir(const XpStringT<char>& path, unsigned int permissions) {
    if (!IsDeviceAvailable(path)) {
        return kXpErrFileVolumeUnavailable;
    }
    if (mkdir(path.GetBuffer(), static_cast<mode_t>(permissions)) == 0) {
        return kXpErrSuccess;
    }
    // Saved at once, because the volume test below may overwrite errno.
    const int error = errno;
    // Asked again because the volume may have gone away since the first test, which would explain
    // the failure better than errno does.
    if (!IsDeviceAvailable(path)) {
        return kXpErrFileVolumeUnavailable;
    }
    if (error == ENOENT) {
        return IsDirWritable(path) ? kXpErrFilePathNotFound : kXpErrFileAccessDenied;
    }
    const XpError known =
        XpFileErrorFromErrno(error, {EEXIST, EACCES, EROFS, ENOSPC}, kXpErrFileFailed);
    // The fallback code here means that the error was not in the list, and the parent folder then
    // decides. Making /a/f/x where f is a file fails with ENOTDIR, and as f is no folder the
    // result is kXpErrFilePathNotFound.
    if (known != kXpErrFileFailed) {
        return known;
    }
    return IsDirAvailable(XpPathUtil::GetFileDir(path)) ? kXpErrFileMakeDirFailed
                                                        : kXpErrFilePathNotFound;
}

XpError XpFileOperation::RenameFile(const char* from, const char* to) {
    const XpStringT<char> source(from);
    const XpStringT<char> target(to);
    if (!IsDeviceAvailable(source) || !IsDeviceAvailable(target)) {
        return kXpErrFileVolumeUnavailable;
    }
    // A missing source and an existing target give the same code.
    if (!IsPathAvailable(source, nullptr) || IsPathAvailable(target, nullptr)) {
        return kXpErrFileRenameConflict;
    }
    // RENAME_NOREPLACE lets the kernel refuse an existing target, which a plain rename would
    // replace if it appeared after the test above.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return kXpErrSuccess;
    }
    // EXDEV means that the two paths lie on different file systems, which a rename cannot bridge.
    if (errno == EXDEV) {
        return moveAcrossVolumes(from, to);
    }
    // A target made in between is the conflict tested for above.
    return errno == EEXIST ? kXpErrFileRenameConflict : kXpErrFileRenameFailed;
}
