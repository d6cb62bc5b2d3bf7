/*
 * Copies and moves files, singly or as a list into a folder. The withUI flag chooses between the
 * helpers built on XpFileTransfer::PlaceItem and the plain CopyItem and MoveItem calls. Lists go
 * through eachInto, so a failure leaves the earlier items done and the later ones untouched.
 * CopyFileSafely works differently: it builds the copy under a temporary name and renames it over
 * the target at the end.
 */
#include <string>

#include "XpFile.h"
#include "XpFileOperation.h"
#include "XpFileTransfer_Linux.h"
#include "XpPathUtil.h"

namespace {

std::string pathText(const XpStringT<char>& path) {
    return XpPathUtil::GetFileSystemRepresentation(path).GetBuffer();
}

// XpFileTransfer reports 0 for success; any other value becomes the one failure code of the
// operation, and the cause is not passed on.
XpError resultOf(int error, XpError failure) {
    return error == 0 ? kXpErrSuccess : failure;
}

// For folder /b and source /a/x.txt this gives /b/x.txt.
XpStringT<char> arrivalIn(const XpStringT<char>& folder, const XpStringT<char>& source) {
    return XpPathUtil::Concatenate(folder, XpPathUtil::GetFileFullName(source));
}

// A source still there beside an arrived file of its size was copied rather than moved (or
// was another link to the same file), and goes. The arrived item may be the source itself,
// moved into its own folder: then it is the only copy and stays.
void removeLeftOverSource(const XpStringT<char>& source, const XpStringT<char>& arrived) {
    // IsFileAvailable is false for folders, so a folder is never removed here.
    if (!XpFileOperation::IsFileAvailable(arrived) || !XpFileOperation::IsFileAvailable(source) ||
        XpFileTransfer::IsSameEntry(pathText(source), pathText(arrived))) {
        return;
    }
    // When the sizes differ the source stays, since the arrived file is then not taken for its
    // copy.
    if (XpFile(arrived).GetSize() == XpFile(source).GetSize()) {
        XpFileOperation::removeFileWithoutUI(source, false);
    }
}

XpError placeMoved(const XpStringT<char>& from, const XpStringT<char>& to) {
    // The last argument tells a move (true) from a copy (false).
    if (XpFileTransfer::PlaceItem(pathText(from), pathText(to), true) != 0) {
        return kXpErrFileMoveFailed;
    }
    removeLeftOverSource(from, to);
    return kXpErrSuccess;
}

XpError placeCopied(const XpStringT<char>& from, const XpStringT<char>& to) {
    return resultOf(XpFileTransfer::PlaceItem(pathText(from), pathText(to), false),
                    kXpErrFileCopyFailed);
}

// Each source into the folder under its own name, stopping at the first failure.
template <typename Operation>
XpError eachInto(const std::vector<XpStringT<char>>& sources, const XpStringT<char>& folder,
                 Operation operation) {
    // An empty list succeeds without calling the operation.
    for (const XpStringT<char>& source : sources) {
        const XpError error = operation(source, arrivalIn(folder, source));
        if (error != kXpErrSuccess) {
            return error;
        }
    }
    return kXpErrSuccess;
}

} // namespace

XpError XpFileOperation::copyFileWithoutUI(const XpStringT<char>& from, const XpStringT<char>& to,
                                           IXpFileOpProgressObserver*) {
    return resultOf(XpFileTransfer::CopyItem(pathText(from), pathText(to)), kXpErrFileCopyFailed);
}

XpError XpFileOperation::moveFileWithoutUI(const XpStringT<char>& from, const XpStringT<char>& to,
                                           IXpFileOpProgressObserver*) {
    return resultOf(XpFileTransfer::MoveItem(pathText(from), pathText(to)), kXpErrFileCopyFailed);
}

XpError XpFileOperation::copyFiles(const std::vector<XpStringT<char>>& sources,
                                   const XpStringT<char>& folder) {
    // Tested before the first source, so a missing folder fails with nothing copied.
    if (!IsDirAvailable(folder)) {
        return kXpErrFileCopyFailed;
    }
    return eachInto(sources, folder, placeCopied);
}

XpError XpFileOperation::moveFiles(const std::vector<XpStringT<char>>& sources,
                                   const XpStringT<char>& folder) {
    if (!IsDirAvailable(folder)) {
        return kXpErrFileMoveFailed;
    }
    return eachInto(sources, folder, placeMoved);
}

XpError XpFileOperation::CopyFile(const XpStringT<char>& from, const XpStringT<char>& to,
                                  bool withUI, IXpFileOpProgressObserver* observer) {
    return withUI ? placeCopied(from, to) : copyFileWithoutUI(from, to, observer);
}

XpError XpFileOperation::MoveFile(const XpStringT<char>& from, const XpStringT<char>& to,
                                  bool withUI, IXpFileOpProgressObserver* observer) {
    return withUI ? placeMoved(from, to) : moveFileWithoutUI(from, to, observer);
}

XpError XpFileOperation::CopyFiles(const std::vector<XpStringT<char>>& sources,
                                   const XpStringT<char>& folder, bool withUI,
                                   IXpFileOpProgressObserver* observer) {
    // Only this branch tests the folder up front; in the other one the first CopyFile that fails
    // decides the result.
    if (withUI) {
        return copyFiles(sources, folder);
    }
    return eachInto(sources, folder,
                    [observer](const XpStringT<char>& from, const XpStringT<char>& to) {
                        return CopyFile(from, to, false, observer);
                    });
}

XpError XpFileOperation::MoveFiles(const std::vector<XpStringT<char>>& sources,
                                   const XpStringT<char>& folder, bool withUI,
                                   IXpFileOpProgressObserver* observer) {
    if (withUI) {
        return moveFiles(sources, folder);
    }
    return eachInto(sources, folder,
                    [observer](const XpStringT<char>& from, const XpStringT<char>& to) {
                        return MoveFile(from, to, false, observer);
                    });
}

XpError XpFileOperation::CopyFileSafely(const XpStringT<char>& from, const XpStringT<char>& to,
                                        bool, IXpFileOpProgressObserver*) {
    // The temporary file lies in the target's own folder because a rename cannot cross file
    // systems. Its name is eight digits and the suffix: 00000000.tmp, or 00000001.tmp if that one
    // is taken.
    const XpStringT<char> temporary = CreateTempFile(XpPathUtil::GetFileDir(to), "", 8, "", ".tmp");
    if (temporary.IsEmpty()) {
        return kXpErrFileFailed;
    }
    // Claims the target's name and records who made it: kXpErrSuccess means this call created an
    // empty file there, kXpErrFileAlreadyExists that an older file is to be replaced. Any other
    // error ends the call before copying.
    const XpError reserved = CreateNewFile(to);
    if (reserved != kXpErrSuccess && reserved != kXpErrFileAlreadyExists) {
        removeFile(temporary);
        return reserved;
    }
    // Both names are this call's own: the copy replaces the empty temporary file, and only
    // the complete copy replaces the target file.
    int error = XpFileTransfer::PlaceItem(pathText(from), pathText(temporary), false);
    // The rename runs only after a complete copy, so a copy that breaks off never reaches the
    // target's name.
    if (error == 0) {
        error = XpFileTransfer::RenameOverFile(pathText(temporary), pathText(to));
    }
    if (error == 0) {
        return kXpErrSuccess;
    }
    XpFileTransfer::RemoveItem(pathText(temporary));
    // Only a target that this call created is removed; a file that was there before is left in
    // place.
    if (reserved == kXpErrSuccess) {
        removeFile(to);
    }
    return kXpErrFileCopyFailed;
}
