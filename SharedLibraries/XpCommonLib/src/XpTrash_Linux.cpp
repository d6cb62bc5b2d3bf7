#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "XpFileOperation.h"
#include "XpMountTable_Linux.h"
#include "XpPathUtil.h"
#include "XpTrashInfo.h"

// The trash follows the freedesktop.org convention: a trash folder holds the items in
// "files" and one "<name>.trashinfo" record per item in "info". Items of the volume that
// holds the user's data folder go to "$XDG_DATA_HOME/Trash"; items of other volumes to that
// volume's own trash, since moving them home would copy them.

namespace {

constexpr int kLastNumber = 99999;

struct TrashFolder {
    std::string root;
    // The volume's top folder, against which the records of a volume's trash name their
    // items; empty for the home trash, whose records hold absolute paths.
    std::string topFolder;
};

std::string realPath(const std::string& path) {
    std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), free);
    return real ? std::string(real.get()) : std::string();
}

// A folder of the user's own, made when missing. On a volume a link or someone else's folder
// is refused, as another user could have placed it there; the home trash may be a link.
bool ownFolder(const std::string& path, bool followLink) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat status {};
    const int found = followLink ? stat(path.c_str(), &status) : lstat(path.c_str(), &status);
    return found == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

bool usableTrash(const TrashFolder& trash) {
    const bool home = trash.topFolder.empty();
    return ownFolder(trash.root, home) && ownFolder(trash.root + "/files", home) &&
           ownFolder(trash.root + "/info", home);
}

// A volume's shared ".Trash" serves only when it is a real folder with the sticky bit, so
// that users cannot remove each other's items.
bool sharedTrashUsable(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           (status.st_mode & S_ISVTX) != 0;
}

bool findTrash(const std::string& folder, TrashFolder& trash) {
    const XpStringT<char> dataHome =
        XpPathUtil::GetSpecialPath(XpPathUtil::kApplicationSupport, true);
    struct stat home {};
    struct stat item {};
    if (stat(folder.c_str(), &item) != 0) {
        return false;
    }
    if (!dataHome.IsEmpty() && stat(dataHome.GetBuffer(), &home) == 0 &&
        home.st_dev == item.st_dev) {
        trash = {std::string(dataHome.GetBuffer()) + "/Trash", std::string()};
        return usableTrash(trash);
    }
    const std::string top = XpMountTable::ReadSystem().MountPointOf(folder);
    if (top.empty()) {
        return false;
    }
    const std::string base = top == "/" ? std::string() : top;
    const std::string user = std::to_string(geteuid());
    if (sharedTrashUsable(base + "/.Trash")) {
        trash = {base + "/.Trash/" + user, top};
        if (usableTrash(trash)) {
            return true;
        }
    }
    trash = {base + "/.Trash-" + user, top};
    return usableTrash(trash);
}

std::string deletionDate() {
    const time_t now = time(nullptr);
    tm local{};
    char text[32] = "";
    if (localtime_r(&now, &local) != nullptr) {
        strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    }
    return text;
}

std::string recordedPath(const TrashFolder& trash, const std::string& item) {
    if (trash.topFolder.empty()) {
        return item;
    }
    return trash.topFolder == "/" ? item.substr(1) : item.substr(trash.topFolder.size() + 1);
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

enum class Attempt {
    kMoved,
    kNameTaken,
    kFailed
};

// The record is made first and exclusively: it reserves the name against other programs
// trashing at the same time. A name taken in either folder is never overwritten.
Attempt trashUnder(const std::string& item, const TrashFolder& trash, const std::string& name) {
    const std::string info = trash.root + "/info/" + name + ".trashinfo";
    const std::string target = trash.root + "/files/" + name;
    const int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno == EEXIST ? Attempt::kNameTaken : Attempt::kFailed;
    }
    struct stat status {};
    if (lstat(target.c_str(), &status) == 0) {
        close(fd);
        unlink(info.c_str());
        return Attempt::kNameTaken;
    }
    const bool written =
        writeAll(fd, XpTrashInfo::Record(recordedPath(trash, item), deletionDate()));
    if (close(fd) != 0 || !written) {
        unlink(info.c_str());
        return Attempt::kFailed;
    }
    if (renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return Attempt::kMoved;
    }
    const int error = errno;
    unlink(info.c_str());
    return error == EEXIST ? Attempt::kNameTaken : Attempt::kFailed;
}

} // namespace

XpError XpFileOperation::removeFileToRecycleBin(const XpStringT<char>& path) {
    XpStringT<char> given = XpPathUtil::GetFileSystemRepresentation(path);
    if (given.Length() > 1) {
        XpPathUtil::CutTailPathDelimiter(given);
    }
    const XpStringT<char> fullName = XpPathUtil::GetFileFullName(given);
    struct stat status {};
    if (fullName.IsEmpty() || fullName == "." || fullName == ".." ||
        lstat(given.GetBuffer(), &status) != 0) {
        return kXpErrFileTrashFailed;
    }
    XpStringT<char> parent = XpPathUtil::GetFileDir(given);
    if (parent.IsEmpty()) {
        parent = ".";
    }
    const std::string folder = realPath(parent.GetBuffer());
    TrashFolder trash;
    if (folder.empty() || !findTrash(folder, trash)) {
        return kXpErrFileTrashFailed;
    }
    const std::string item = (folder == "/" ? "" : folder) + "/" + fullName.GetBuffer();

    XpStringT<char> name;
    XpStringT<char> extension;
    XpPathUtil::SplitPath(fullName, nullptr, &name, &extension);
    for (int n = 0; n <= kLastNumber; ++n) {
        XpStringT<char> candidate = fullName;
        if (n > 0) {
            XpStringT<char> number;
            number.Format("(%d)", n);
            candidate = name + number + extension;
        }
        switch (trashUnder(item, trash, candidate.GetBuffer())) {
        case Attempt::kMoved:
            return kXpErrSuccess;
        case Attempt::kFailed:
            return kXpErrFileTrashFailed;
        case Attempt::kNameTaken:
            break;
        }
    }
    return kXpErrFileTrashFailed;
}
