/*
 * Copies, moves, replaces and removes file-system items by path, handing back errno values.
 * copyAny examines an item without following links and passes it to the copier for its kind;
 * copyFolder calls copyAny for its entries, so the two recurse through a tree. PlaceItem first
 * tries a rename when moving; otherwise it builds a full copy under a hidden name beside the
 * target (stageCopy) and swaps it in (install). No state is kept between calls.
 */
#include "XpFileTransfer_Linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPieceSize = 0x40000;
// Limit of one copy_file_range request, 1 GiB; copyRange loops, so a range of 2.5 GiB takes at
// least three calls.
constexpr off_t kLargestKernelCopy = 0x40000000;
constexpr int kStagingAttempts = 1000;

// Callers read 0 as success, so a failure that left errno at 0 becomes EIO. Call it before
// anything else can change errno.
int lastError() {
    return errno != 0 ? errno : EIO;
}

// Owns one descriptor and closes it on every return from copyFile. Copying is deleted because two
// owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    // Closing reports what a lazy file system only finds out then (a full disk, say).
    int Close() {
        const int fd = fd_;
        // Cleared before the close, so that the destructor does not close a number that may
        // already belong to another file.
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : lastError();
    }

private:
    int fd_;
};

// Errors that say the kernel cannot copy between these two files, not that the data is bad;
// copyRange then turns to pread and pwrite.
bool kernelCopyUnavailable(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// pwrite may take fewer bytes than asked: if 60 of 100 are taken, the next round writes the other
// 40 at offset + 60.
int writeAll(int out, const char* bytes, std::size_t length, off_t offset) {
    while (length > 0) {
        const ssize_t written = pwrite(out, bytes, length, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
        offset += written;
    }
    return 0;
}

// Copies the bytes [offset, offset + length) of in to the same place in out; a source that
// ends early ends the range.
int copyRange(int in, int out, off_t offset, off_t length) {
    // Stays null while the kernel does the copying. Once allocated it is also the switch: the rest
    // of the range goes through pread and writeAll, from the offset reached so far.
    std::unique_ptr<char[]> piece;
    while (length > 0) {
        if (!piece) {
            loff_t inOffset = offset;
            loff_t outOffset = offset;
            const ssize_t copied = copy_file_range(in, &inOffset, out, &outOffset,
                                                   std::min(length, kLargestKernelCopy), 0);
            if (copied > 0) {
                offset += copied;
                length -= copied;
                continue;
            }
            if (copied == 0) {
                return 0;
            }
            if (errno == EINTR) {
                continue;
            }
            if (!kernelCopyUnavailable(errno)) {
                return lastError();
            }
            piece.reset(new char[kPieceSize]);
        }
        const ssize_t count = pread(in, piece.get(), std::min<off_t>(length, kPieceSize), offset);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return count < 0 ? lastError() : 0;
        }
        const int error = writeAll(out, piece.get(), static_cast<std::size_t>(count), offset);
        if (error != 0) {
            return error;
        }
        offset += count;
        length -= count;
    }
    return 0;
}

// Copies the data regions only, so that holes stay holes.
int copyContents(int in, int out, off_t size) {
    // ENXIO means no data at or after the offset, as in an empty file or one that is all hole.
    // Both copying steps are then skipped and ftruncate alone gives the target its size.
    off_t data = lseek(in, 0, SEEK_DATA);
    if (data < 0 && errno != ENXIO) {
        // No hole information on this file system: all of it is data.
        const int error = copyRange(in, out, 0, size);
        if (error != 0) {
            return error;
        }
    }
    // For size 12288 with a hole from 4096 to 8192, the first round copies 0 to 4096 and the
    // second 8192 to 12288; SEEK_DATA then fails at 12288 and ends the loop.
    while (data >= 0 && data < size) {
        off_t hole = lseek(in, data, SEEK_HOLE);
        // Without an answer the rest counts as data; a file that has grown is copied only up to
        // the size taken at the start.
        if (hole < 0 || hole > size) {
            hole = size;
        }
        const int error = copyRange(in, out, data, hole - data);
        if (error != 0) {
            return error;
        }
        data = lseek(in, hole, SEEK_DATA);
    }
    // Writing never reaches a hole at the end, so the length is set explicitly; the added bytes
    // read as zeros.
    return ftruncate(out, size) == 0 ? 0 : lastError();
}

int copyAny(const std::string& from, const std::string& to, bool& created);

int copyFile(const std::string& from, const std::string& to, const struct stat& status,
             bool& created) {
    // lstat saw a regular file; O_NOFOLLOW makes the open fail should a link have taken its place
    // since.
    Descriptor in(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.Get() < 0) {
        return lastError();
    }
    // O_EXCL turns an existing target into EEXIST, on which stageCopy tries its next name. Mode
    // 0600 keeps the contents to the owner until the source's permissions are set.
    Descriptor out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0) {
        return lastError();
    }
    // Set only once the target is this call's own, so that CopyItem cleans up a partial copy but
    // not an item that was there before.
    created = true;
    int error = copyContents(in.Get(), out.Get(), status.st_size);
    // Permissions follow the contents because writing can clear the set-user-ID and set-group-ID
    // bits; unlike the mode given to open, these are not narrowed by the umask.
    if (error == 0 && fchmod(out.Get(), status.st_mode & 07777) != 0) {
        error = lastError();
    }
    const timespec times[2] = {status.st_atim, status.st_mtim};
    if (error == 0 && futimens(out.Get(), times) != 0) {
        error = lastError();
    }
    const int closed = out.Close();
    return error != 0 ? error : closed;
}

int copyLink(const std::string& from, const std::string& to, const struct stat& status,
             bool& created) {
    // One byte more than the recorded length, since a result that fills the buffer may be cut off.
    // A 10-byte target fits the 11 bytes at once; a link reporting length 0 starts with 1 byte and
    // doubles until the text fits.
    std::vector<char> target(static_cast<std::size_t>(status.st_size) + 1);
    for (;;) {
        const ssize_t length = readlink(from.c_str(), target.data(), target.size());
        if (length < 0) {
            return lastError();
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target[static_cast<std::size_t>(length)] = '\0';
            break;
        }
        target.resize(target.size() * 2);
    }
    if (symlink(target.data(), to.c_str()) != 0) {
        return lastError();
    }
    created = true;
    // AT_SYMLINK_NOFOLLOW dates the link itself and not what it points to. Links have no
    // permissions of their own on Linux, so none are copied.
    const timespec times[2] = {status.st_atim, status.st_mtim};
    return utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : lastError();
}

int copyFolder(const std::string& from, const std::string& to, const struct stat& status,
               bool& created) {
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(from.c_str()), closedir);
    if (!folder) {
        return lastError();
    }
    // An existing folder fails here with EEXIST, so two trees are never merged. 0700 lets the
    // owner fill the new one even if the source is read-only.
    if (mkdir(to.c_str(), 0700) != 0) {
        return lastError();
    }
    created = true;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent* entry = readdir(folder.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return lastError();
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // The entries' flags are not needed: after a failure CopyItem removes the tree from its
        // top.
        bool ignored = false;
        const int error = copyAny(from + "/" + name, to + "/" + name, ignored);
        if (error != 0) {
            return error;
        }
    }
    // Permissions and dates last: the entries made above would change the dates, and a
    // folder without write permission could not take them.
    if (chmod(to.c_str(), status.st_mode & 07777) != 0) {
        return lastError();
    }
    const timespec times[2] = {status.st_atim, status.st_mtim};
    return utimensat(AT_FDCWD, to.c_str(), times, 0) == 0 ? 0 : lastError();
}

int copyAny(const std::string& from, const std::string& to, bool& created) {
    struct stat status {};
    // lstat describes a link itself, so a link to a folder is copied as a link and never walked
    // into; looping links cannot make the recursion endless.
    if (lstat(from.c_str(), &status) != 0) {
        return lastError();
    }
    if (S_ISREG(status.st_mode)) {
        return copyFile(from, to, status, created);
    }
    if (S_ISDIR(status.st_mode)) {
        return copyFolder(from, to, status, created);
    }
    if (S_ISLNK(status.st_mode)) {
        return copyLink(from, to, status, created);
    }
    // Devices, pipes and sockets are not contents one can copy (reading a pipe would wait
    // for a writer).
    return EOPNOTSUPP;
}

// Gives the absolute path with links resolved, or an empty text when that fails, for example for a
// missing item.
std::string realPath(const std::string& path) {
    std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), free);
    return real ? std::string(real.get()) : std::string();
}

// The path of an entry as written, without the trailing "/" that may mark a folder.
fs::path entryPath(const std::string& path) {
    // With its slash, "/a/b/" would have "/a/b" as its parent path and no file name. The loop
    // stops at one character, so "/" stays the root.
    std::string text = path;
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text).lexically_normal();
}

std::string folderOf(const std::string& path) {
    const fs::path parent = entryPath(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Whether the target's folder is the folder or lies below it: a folder copied there would go
// on copying its own copy.
bool landsInside(const std::string& folder, const std::string& target) {
    // Real paths are compared so that links cannot hide the nesting. The target may not exist yet,
    // so its folder is resolved instead.
    const std::string source = realPath(folder);
    const std::string destination = realPath(folderOf(target));
    if (source.empty() || destination.empty()) {
        return false;
    }
    // The added "/" keeps siblings apart: with source "/a/b", "/a/b/c" lies inside and "/a/bc"
    // does not. The root has its own case, since "//" begins no resolved path.
    return destination == source || destination.rfind(source + "/", 0) == 0 || source == "/";
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A hidden name of this process in the folder of path, numbered n.
std::string hiddenBeside(const std::string& path, int n, const char* suffix) {
    // For "/a/b", process 42, n = 0 and ".part" this gives "/a/.~42-0.part". The name shares the
    // target's folder so that it can take the target's place by a rename.
    return folderOf(path) + "/.~" + std::to_string(getpid()) + "-" + std::to_string(n) + suffix;
}

// Without an exchange on this file system, the old item steps aside first and comes back
// when the new one cannot take its place.
int replaceStepwise(const std::string& from, const std::string& to) {
    for (int n = 0; n < kStagingAttempts; ++n) {
        const std::string aside = hiddenBeside(to, n, ".old");
        struct stat status {};
        // Only a name that lstat cannot find is used, because rename would replace a file already
        // there.
        if (lstat(aside.c_str(), &status) == 0) {
            continue;
        }
        if (rename(to.c_str(), aside.c_str()) != 0) {
            return lastError();
        }
        if (rename(from.c_str(), to.c_str()) != 0) {
            // Saved before the rename back, which can change errno.
            const int error = lastError();
            rename(aside.c_str(), to.c_str());
            return error;
        }
        return XpFileTransfer::RemoveItem(aside);
    }
    return EEXIST;
}

// Puts the complete item at from in the place of to; what was at to is removed.
int install(const std::string& from, const std::string& to) {
    // Checked first, because an EINVAL from renameat2 below is taken to mean that the flag is not
    // supported.
    if (isFolder(from) && landsInside(from, to)) {
        return EINVAL;
    }
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EEXIST means there is something to replace. Other errors end here, among them EXDEV, on
    // which PlaceItem goes on to copy.
    if (errno != EEXIST && errno != EINVAL) {
        return lastError();
    }
    // A plain rename replaces a file or link in one step, but cannot swap a file with a folder or
    // replace a filled folder; those pairs go on to the exchange.
    if (!isFolder(from) && !isFolder(to)) {
        return rename(from.c_str(), to.c_str()) == 0 ? 0 : lastError();
    }
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        // After the exchange the old item bears the name from, so this removes the old one.
        return XpFileTransfer::RemoveItem(from);
    }
    return errno == EINVAL ? replaceStepwise(from, to) : lastError();
}

// Copies the item to a free hidden name in the folder of to; staged receives it.
int stageCopy(const std::string& from, const std::string& to, std::string& staged) {
    for (int n = 0; n < kStagingAttempts; ++n) {
        staged = hiddenBeside(to, n, ".part");
        const int error = XpFileTransfer::CopyItem(from, staged);
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

bool statOf(const std::string& path, struct stat& status) {
    return lstat(path.c_str(), &status) == 0;
}

} // namespace

namespace XpFileTransfer {

int CopyItem(const std::string& from, const std::string& to) {
    if (isFolder(from) && landsInside(from, to)) {
        return EINVAL;
    }
    bool created = false;
    const int error = copyAny(from, to, created);
    if (error != 0 && created) {
        // The result is dropped so that the caller learns why the copy failed.
        RemoveItem(to);
    }
    return error;
}

int MoveItem(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    int error = errno;
    if (error == EINVAL) {
        // Either no such flag on this file system, or a folder moved into itself (which
        // the plain rename refuses as well).
        struct stat status {};
        // The plain rename below would replace an existing file, which MoveItem must not do.
        if (statOf(to, status)) {
            return EEXIST;
        }
        if (rename(from.c_str(), to.c_str()) == 0) {
            return 0;
        }
        error = errno;
    }
    if (error != EXDEV) {
        return error;
    }
    error = CopyItem(from, to);
    // The source goes only after a complete copy. If its removal fails, the copy stays and the
    // error is returned.
    return error != 0 ? error : RemoveItem(from);
}

int PlaceItem(const std::string& from, const std::string& to, bool move) {
    struct stat source {};
    if (!statOf(from, source)) {
        return lastError();
    }
    struct stat target {};
    // Same device and inode mean the same path or another hard link to the file; nothing is moved
    // or removed then, even with move set.
    if (statOf(to, target) && target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
        return 0;
    }
    // Replacing a folder that holds the source would take the source with it.
    if (isFolder(to) && landsInside(to, from)) {
        return EINVAL;
    }
    if (move) {
        const int error = install(from, to);
        if (error != EXDEV) {
            return error;
        }
    }
    std::string staged;
    int error = stageCopy(from, to, staged);
    if (error != 0) {
        return error;
    }
    // The staged copy lies in the target's folder, so putting it in place takes no further
    // copying.
    error = install(staged, to);
    if (error != 0) {
        RemoveItem(staged);
        return error;
    }
    return move ? RemoveItem(from) : 0;
}

int RenameOverFile(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : lastError();
}

int RemoveItem(const std::string& path) {
    std::error_code error;
    // This overload reports through error instead of throwing; a path that does not exist gives 0.
    fs::remove_all(path, error);
    return error.value();
}

bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat one {};
    struct stat other {};
    // stat follows links, so a link and its target count as the same. Inode numbers repeat between
    // file systems, hence the device check; a missing path gives false.
    return stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Names are compared as text and folders by inode: "/a/x" and "/l/x" match if "/l" links to "/a",
// while hard links "x" and "y" in one folder do not. The entries need not exist, but their folders
// must.
bool IsSameEntry(const std::string& first, const std::string& second) {
    const fs::path one = entryPath(first);
    const fs::path other = entryPath(second);
    return one.filename() == other.filename() &&
           IsSameFile(folderOf(one.string()), folderOf(other.string()));
}

} // namespace XpFileTransfer
