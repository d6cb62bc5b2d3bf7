#pragma once

#include <cstdint>
#include <vector>

#include "XpError.h"
#include "XpFileError.h"
#include "XpSharedPtr.h"
#include "XpString.h"

class XpAbstractFile;

// Result codes of the file operations beyond those of files (XpFileError.h).
constexpr XpError kXpErrFileRenameConflict = 0x810D;        // source missing, or target exists
constexpr XpError kXpErrFileEnumFailed = kXpErrOutOfMemory; // a folder enumeration could not start
constexpr XpError kXpErrFileCopyFailed = 0x8113;
constexpr XpError kXpErrFileMoveFailed = 0x8114;
constexpr XpError kXpErrFileCancelled = 0x8115;                   // the observer asked to stop
constexpr XpError kXpErrFileTrashFailed = kXpErrFileRemoveFailed; // moving to the trash failed

// What removals (and copies) report their progress to; supplied and owned by the caller.
class IXpFileOpProgressObserver {
public:
    virtual ~IXpFileOpProgressObserver() = default;

    // True when the caller wants the operation cancelled; removals do not ask.
    virtual bool OnProgress(double percent) = 0;

    XpStringT<char> sourcePath;      // the item being read or removed
    XpStringT<char> destinationPath; // the file being written
    double percent = 0;              // of the current operation, 0 to 100
    std::uint64_t index = 0;         // current item (removals: items done)
    std::uint64_t count = 0;         // items of the whole operation
    bool flag = false;               // reset when a single-file copy starts
};

// Static file-system operations. Existence tests follow links; none of them throws.
class XpFileOperation {
public:
    // Something that is not a folder exists at the path.
    static bool IsFileAvailable(const XpStringT<char>& path);
    static bool IsDirAvailable(const XpStringT<char>& path);
    // Anything exists; isDir (may be null) receives whether it is a folder.
    static bool IsPathAvailable(const XpStringT<char>& path, bool* isDir);
    // The path's folder holds a file whose name begins with the path's name without
    // extension.
    static bool IsFileAvailableNoExt(const XpStringT<char>& path);
    // The root of the path's volume answers as a folder within a second.
    static bool IsDeviceAvailable(const XpStringT<char>& path);

    // The last component begins with ".".
    static bool IsHidden(const XpStringT<char>& path);
    // kXpErrFileNotSupported always.
    static XpError SetHidden(const XpStringT<char>& path, bool hidden);
    // The owner's write permission is missing.
    static bool IsReadOnly(const XpStringT<char>& path);
    // Takes away or gives back the owner's write permission; kXpErrFileAttributeFailed.
    static XpError SetReadOnly(const XpStringT<char>& path, bool readOnly);
    // An existing file, not read-only, that opens for reading and writing.
    static bool IsEnableReadWrite(const XpStringT<char>& path);
    // A file can be created in the existing folder (the probe file is removed again).
    static bool IsDirWritable(const XpStringT<char>& path);

    // Creates an empty file that must not exist yet.
    static XpError CreateNewFile(const XpStringT<char>& path);
    static XpError removeFile(const XpStringT<char>& path);
    static XpError removeFileWithoutUI(const XpStringT<char>& path, bool flag);
    // Deletes an empty folder.
    static XpError removeDir(const XpStringT<char>& path);
    // Deletes a folder, with its contents when recursive; links inside are removed, never
    // followed. The observer (may be null) is told each item.
    static XpError RemoveDir(const XpStringT<char>& path, bool recursive,
                             IXpFileOpProgressObserver* observer);
    // Creates one folder with the given permissions (less the umask).
    static XpError MakeDir(const XpStringT<char>& path, unsigned int permissions = 0755);
    // Creates an absolute folder and its missing parents; kXpErrFileAlreadyExists when it
    // exists already.
    static XpError MakeDirRecursively(const XpStringT<char>& path, unsigned int permissions = 0755);
    // Path of a new empty file named prefix, a number of at least `digits` digits, infix
    // and suffix, in the folder; empty when none could be created.
    static XpStringT<char> CreateTempFile(const XpStringT<char>& folder,
                                          const XpStringT<char>& prefix, int digits,
                                          const XpStringT<char>& infix,
                                          const XpStringT<char>& suffix);
    // Moves an item to a target that must not exist, across volumes too.
    static XpError RenameFile(const char* from, const char* to);
    // Sum of the sizes of the files; one that cannot be examined counts as 0.
    static std::int64_t getTotalSize(const std::vector<XpStringT<char>>& paths);

    // Copying and moving of items (files, links, folder trees): links are copied as links,
    // files keep their holes, permissions and modification dates, and a failure leaves no
    // partial target. The observers of these path operations are not told anything.
    // Copies to a target that must not exist: 0 or kXpErrFileCopyFailed.
    static XpError copyFileWithoutUI(const XpStringT<char>& from, const XpStringT<char>& to,
                                     IXpFileOpProgressObserver* observer);
    // Moves to a target that must not exist, across volumes too: 0 or kXpErrFileCopyFailed.
    static XpError moveFileWithoutUI(const XpStringT<char>& from, const XpStringT<char>& to,
                                     IXpFileOpProgressObserver* observer);
    // Copy or move every source into the folder under its own name, replacing what is there
    // once the new item is complete: 0, or kXpErrFileCopyFailed / kXpErrFileMoveFailed.
    static XpError copyFiles(const std::vector<XpStringT<char>>& sources,
                             const XpStringT<char>& folder);
    static XpError moveFiles(const std::vector<XpStringT<char>>& sources,
                             const XpStringT<char>& folder);
    // With withUI, the replacing kind of copy or move, straight to the target.
    static XpError CopyFile(const XpStringT<char>& from, const XpStringT<char>& to, bool withUI,
                            IXpFileOpProgressObserver* observer);
    static XpError MoveFile(const XpStringT<char>& from, const XpStringT<char>& to, bool withUI,
                            IXpFileOpProgressObserver* observer);
    // Every source into the folder under its own name; without withUI one by one, stopping at
    // the first failure.
    static XpError CopyFiles(const std::vector<XpStringT<char>>& sources,
                             const XpStringT<char>& folder, bool withUI,
                             IXpFileOpProgressObserver* observer);
    static XpError MoveFiles(const std::vector<XpStringT<char>>& sources,
                             const XpStringT<char>& folder, bool withUI,
                             IXpFileOpProgressObserver* observer);
    // Copies to a temporary file beside the target, which then replaces the target file.
    static XpError CopyFileSafely(const XpStringT<char>& from, const XpStringT<char>& to,
                                  bool withUI, IXpFileOpProgressObserver* observer);

    // Block copy of a file object (opened for reading when it is closed) to the path, with its
    // modification date and read-only state; progress once per piece, kXpErrFileCancelled
    // when the observer stops it. A failed or cancelled copy removes the target.
    static XpError CopyFile(const XpSharedPtr<XpAbstractFile>& source, const XpStringT<char>& to,
                            IXpFileOpProgressObserver* observer);
    // Block copy into the folder under the source's name or, with renameIfExists, the first
    // free "name (n).ext" from n = 2; newPath (may be null) receives the target's path.
    static XpError CopyFile(const XpSharedPtr<XpAbstractFile>& source,
                            const XpStringT<char>& folder, bool renameIfExists,
                            IXpFileOpProgressObserver* observer, XpStringT<char>* newPath);
    // Writes the sources one after another into the file; a failure leaves what was written.
    static XpError ConcatenateFiles(const std::vector<XpStringT<char>>& sources,
                                    const XpStringT<char>& to, IXpFileOpProgressObserver* observer);

    // Moves one item to the trash of its volume under a free name "name(n).ext", never over
    // a trashed item: 0 or kXpErrFileTrashFailed.
    static XpError removeFileToRecycleBin(const XpStringT<char>& path);
    // Removes the files, or moves the items to the trash; every path is tried and the first
    // failure returned.
    static XpError removeFiles(const std::vector<XpStringT<char>>& paths, bool toTrash);
};
