/*
 * Holds the file operations that need no system call of their own. They are built from
 * CreateNewFile, removeFile, removeDir and MakeDir, from XpDir's enumeration and from
 * XpFileAvailableChecker. Questions such as whether a folder is writable, or which temporary name
 * is free, are settled by creating a file and looking at the result code. RemoveDir keeps its
 * progress in the observer's count and index, which its nested calls share.
 */
#include "XpFileOperation.h"

#include "XpDir.h"
#include "XpFile.h"
#include "XpFileAvailableChecker.h"
#include "XpPathUtil.h"

namespace {

constexpr unsigned int kVolumeAnswerLimit = 1; // seconds
// The loop in IsDirWritable has no condition of its own; stopping at this number ends it before
// the counter can wrap round to 0.
constexpr std::uint32_t kLastProbeNumber = 0xFFFFFFFE;
// One below the largest 32-bit signed value, so the loop's last increment cannot overflow.
constexpr std::int32_t kLastTempNumber = 0x7FFFFFFE;

// Tells the observer (may be null) the item, removes it and counts it done.
XpError removeCounted(const XpStringT<char>& path, XpError (*remove)(const XpStringT<char>&),
                      IXpFileOpProgressObserver* observer) {
    if (observer != nullptr) {
        observer->sourcePath = path;
        observer->OnProgress(0);
    }
    const XpError error = remove(path);
    if (observer != nullptr) {
        // Counted even when the removal failed; the error goes to the caller.
        ++observer->index;
    }
    return error;
}

} // namespace

bool XpFileOperation::IsFileAvailableNoExt(const XpStringT<char>& path) {
    XpDir folder(XpPathUtil::GetFileDir(path));
    if (folder.StartEnum(XpAbstractDir::enumFile | XpAbstractDir::enumNameBeginsWith,
                         XpPathUtil::GetFileName(path)) != kXpErrSuccess) {
        return false;
    }
    // One call is enough, as the first match settles the answer. A folder that cannot be
    // enumerated counts as holding no match.
    const bool found = folder.EnumNext().get() != nullptr;
    folder.FinishEnum();
    return found;
}

// Tests the root of the path rather than the path itself, so it also serves for entries that do
// not exist yet. removeFile, removeDir, MakeDir and RenameFile ask it before they touch anything.
bool XpFileOperation::IsDeviceAvailable(const XpStringT<char>& path) {
    const XpStringT<char> root = XpPathUtil::GetRootPath(path);
    if (root.IsEmpty()) {
        return false;
    }
    XpFileAvailableChecker checker(true);
    return checker.IsDirAvailableWithTimeOut(root, kVolumeAnswerLimit);
}

bool XpFileOperation::IsHidden(const XpStringT<char>& path) {
    const XpStringT<char> name = XpPathUtil::GetFileFullName(path);
    return !name.IsEmpty() && name.At(0) == '.';
}

// IsHidden goes by the leading dot, so hiding an entry would mean renaming it.
XpError XpFileOperation::SetHidden(const XpStringT<char>&, bool) {
    return kXpErrFileNotSupported;
}

bool XpFileOperation::IsEnableReadWrite(const XpStringT<char>& path) {
    if (!IsFileAvailable(path) || IsReadOnly(path)) {
        return false;
    }
    XpFile file(path);
    // Opening the file makes the system check this process's own rights, which the permission bit
    // behind IsReadOnly does not show.
    if (file.Open(XpFile::kModeRead | XpFile::kModeWrite, 2) != kXpErrSuccess) {
        return false;
    }
    return file.Close() == kXpErrSuccess;
}

bool XpFileOperation::IsDirWritable(const XpStringT<char>& path) {
    if (!IsDirAvailable(path)) {
        return false;
    }
    // Tries .00000000.tmp, then .00000001.tmp and so on. A name already taken moves on to the next
    // one; any other failure means that the folder is not writable.
    for (std::uint32_t n = 0;; ++n) {
        XpStringT<char> name;
        name.Format(".%08x.tmp", n);
        const XpStringT<char> probe = XpPathUtil::Concatenate(path, name);
        const XpError error = CreateNewFile(probe);
        if (error == kXpErrSuccess) {
            removeFile(probe);
            return true;
        }
        if (error != kXpErrFileAlreadyExists) {
            return false;
        }
        // A file already there under the probe name that opens for reading and writing is accepted
        // as proof too.
        if (IsEnableReadWrite(probe)) {
            return true;
        }
        if (n == kLastProbeNumber) {
            return false;
        }
    }
}

XpError XpFileOperation::removeFileWithoutUI(const XpStringT<char>& path, bool) {
    return removeFile(path);
}

XpError XpFileOperation::MakeDirRecursively(const XpStringT<char>& path, unsigned int permissions) {
    if (path.IsEmpty() || path.At(0) != '/') {
        return kXpErrFileMakeDirFailed;
    }
    // For /a/b/c this makes /a and /a/b, and the last line makes /a/b/c. The search starts at 1 to
    // pass over the root's slash. Parents that exist are fine, but an existing final folder gives
    // kXpErrFileAlreadyExists.
    for (int slash = path.Find('/', 1); slash != -1; slash = path.Find('/', slash + 1)) {
        const XpError error = MakeDir(path.Left(slash), permissions);
        if (error != kXpErrSuccess && error != kXpErrFileAlreadyExists) {
            return error;
        }
    }
    return MakeDir(path, permissions);
}

XpStringT<char> XpFileOperation::CreateTempFile(const XpStringT<char>& folder,
                                                const XpStringT<char>& prefix, int digits,
                                                const XpStringT<char>& infix,
                                                const XpStringT<char>& suffix) {
    if (digits == 0) {
        return XpStringT<char>();
    }
    // The returned name belongs to an empty file that this call has created, so no other caller
    // can get the same one. Prefix a, 3 digits and suffix .tmp give a000.tmp, then a001.tmp;
    // digits is a minimum width.
    for (std::int32_t n = 0; n <= kLastTempNumber; ++n) {
        XpStringT<char> name;
        name.Format("%s%0*d%s%s", prefix.GetBuffer(), digits, n, infix.GetBuffer(),
                    suffix.GetBuffer());
        const XpStringT<char> candidate = XpPathUtil::Concatenate(folder, name);
        const XpError error = CreateNewFile(candidate);
        if (error == kXpErrSuccess) {
            return candidate;
        }
        if (error != kXpErrFileAlreadyExists) {
            break;
        }
    }
    return XpStringT<char>();
}

XpError XpFileOperation::RemoveDir(const XpStringT<char>& path, bool recursive,
                                   IXpFileOpProgressObserver* observer) {
    if (!recursive) {
        if (observer == nullptr) {
            return removeDir(path);
        }
        observer->sourcePath = path;
        observer->index = 0;
        observer->count = 1;
        observer->OnProgress(0);
        const XpError error = removeDir(path);
        if (error != kXpErrSuccess) {
            return error;
        }
        observer->OnProgress(0);
        return kXpErrSuccess;
    }
    // A count of 0 marks the outermost call. Nested calls find it set and go on counting, so the
    // caller must pass an observer with count 0 for a fresh total. The 1 added is the folder
    // itself: two files in it make 3.
    if (observer != nullptr && observer->count == 0) {
        observer->count = XpDir(path).GetCountOfObjects(true) + 1;
        observer->index = 0;
    }
    XpDir folder(path);
    XpError error = folder.StartEnum(XpAbstractDir::enumDir | XpAbstractDir::enumFile, "");
    if (error != kXpErrSuccess) {
        return error;
    }
    // A subfolder comes back unentered and is emptied by the nested call. A link to a folder comes
    // back as a file, so the link is removed and its target's contents stay.
    for (XpSharedPtr<XpAbstractFSObj> entry = folder.EnumNext();
         entry.get() != nullptr && error == kXpErrSuccess; entry = folder.EnumNext()) {
        const XpStringT<char> entryPath = entry->GetIdentifier();
        error = entry->IsDir() ? RemoveDir(entryPath, true, observer)
                               : removeCounted(entryPath, removeFile, observer);
    }
    folder.FinishEnum();
    // What was removed before the failure stays removed.
    if (error != kXpErrSuccess) {
        return error;
    }
    return removeCounted(path, removeDir, observer);
}

std::int64_t XpFileOperation::getTotalSize(const std::vector<XpStringT<char>>& paths) {
    std::int64_t total = 0;
    for (const XpStringT<char>& path : paths) {
        const std::int64_t size = XpFile(path).GetSize();
        // A negative size adds nothing, so it cannot lower the total.
        total += size > 0 ? size : 0;
    }
    return total;
}
