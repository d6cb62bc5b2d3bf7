/*
 * Supplies the Linux side of XpPathUtil: special folders from the environment and the user
 * database, the application's place from /proc, and the mount point a path belongs to. A lookup
 * that fails gives an empty path, and the helpers pass that on instead of building a relative path
 * from it. The list of volume roots is shared by all threads behind one mutex and is filled with
 * defaults on first use unless SetVolumeRoots came earlier. GetRootPath uses that list to tell an
 * absent volume from a folder on the system's own disk.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "XpFileOperation.h"
#include "XpMountTable_Linux.h"
#include "XpNeverDestroyed.h"
#include "XpPathUtil.h"

namespace {

struct UserEntry {
    std::string name;
    std::string home;
};

UserEntry currentUser() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // Looks up the effective user. The fields of the entry point into buffer, so they are copied
    // into strings before it goes away; an entry too large for the buffer is treated as not found.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    return {found->pw_name != nullptr ? found->pw_name : "",
            found->pw_dir != nullptr ? found->pw_dir : ""};
}

XpStringT<char> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return XpStringT<char>(value != nullptr ? value : "");
}

XpStringT<char> homeFolder() {
    const XpStringT<char> home = environmentValue("HOME");
    // An unset and an empty HOME both fall back to the user database, and the result can still be
    // empty.
    return !home.IsEmpty() ? home : XpStringT<char>(currentUser().home.c_str());
}

XpStringT<char> temporaryFolder() {
    XpStringT<char> folder = environmentValue("TMPDIR");
    if (folder.IsEmpty()) {
        folder = "/tmp";
    }
    XpPathUtil::AppendTailPathDelimiter(folder);
    return folder;
}

// An XDG base directory: the variable when it holds an absolute path
// (relative ones are to be ignored), else the default below the home folder.
XpStringT<char> xdgFolder(const char* variable, const char* homeDefault) {
    const XpStringT<char> value = environmentValue(variable);
    if (value.GetBuffer()[0] == '/') {
        return value;
    }
    const XpStringT<char> home = homeFolder();
    // Joining to an empty home would give the relative path .local/share, so the empty text is
    // returned instead.
    return home.IsEmpty() ? home : XpPathUtil::Concatenate(home, homeDefault);
}

XpStringT<char> userFolder(int type) {
    const XpStringT<char> home = homeFolder();
    switch (type) {
    case XpPathUtil::kApplicationSupport:
        return xdgFolder("XDG_DATA_HOME", ".local/share");
    case XpPathUtil::kLogs:
        return xdgFolder("XDG_STATE_HOME", ".local/state");
    case XpPathUtil::kPictures:
        return home.IsEmpty() ? home : XpPathUtil::Concatenate(home, "Pictures");
    case XpPathUtil::kMovies:
        return home.IsEmpty() ? home : XpPathUtil::Concatenate(home, "Videos");
    case XpPathUtil::kMusic:
        return home.IsEmpty() ? home : XpPathUtil::Concatenate(home, "Music");
    // Only kDesktop gets here, as GetSpecialPath passes no other type without a case above.
    default:
        return home.IsEmpty() ? home : XpPathUtil::Concatenate(home, "Desktop");
    }
}

// The running executable stands for the application bundle: its name is the
// application's name and its folder holds it.
XpStringT<char> executablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return XpStringT<char>();
        }
        // readlink adds no terminator and cuts long targets without an error. A result that fills
        // the buffer may have been cut, so it is read again with twice the room.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return XpStringT<char>(
                std::string(buffer.data(), static_cast<std::size_t>(length)).c_str());
        }
        buffer.resize(buffer.size() * 2);
    }
}

XpStringT<char> resourceFolder() {
    XpStringT<char> folder = XpPathUtil::GetFileDir(executablePath());
    // A lone "/" is kept, since cutting it would leave an empty path.
    if (folder.Length() > 1) {
        XpPathUtil::CutTailPathDelimiter(folder);
    }
    return folder;
}

XpStringT<char> createdWhenAsked(const XpStringT<char>& folder, bool create) {
    if (!create || folder.IsEmpty() || XpFileOperation::IsDirAvailable(folder)) {
        return folder;
    }
    // A folder text with a trailing "/", or one made by someone else meanwhile, reports
    // that it exists already. Private to the user, as the XDG base directories ask.
    const XpError error = XpFileOperation::MakeDirRecursively(folder, 0700);
    // The second look at the disk decides when making the folder reports an error, so an empty
    // result means that there is no usable folder.
    return error == kXpErrSuccess || XpFileOperation::IsDirAvailable(folder) ? folder
                                                                             : XpStringT<char>();
}

XpStringT<char> resolved(const XpStringT<char>& path) {
    // Given a null buffer, realpath allocates the result, which has to be released with free. It
    // fails for a path that does not exist.
    char* real = realpath(path.GetBuffer(), nullptr);
    if (real == nullptr) {
        return XpStringT<char>();
    }
    const XpStringT<char> result(real);
    std::free(real);
    return result;
}

// The mutex guards both other fields. The flag tells a list that was set to empty on purpose from
// one that was never set.
struct VolumeRoots {
    std::mutex lock;
    bool given = false;
    std::vector<XpStringT<char>> roots;
};

// Library threads may still ask for the roots while the process exits.
VolumeRoots& volumeRoots() {
    static XpNeverDestroyed<VolumeRoots> instance;
    return instance.Get();
}

std::vector<XpStringT<char>> defaultVolumeRoots() {
    std::vector<XpStringT<char>> roots{XpStringT<char>("/media")};
    std::string user = currentUser().name;
    // USER is consulted only when the user database has no name; without either, /media is the
    // sole root.
    if (user.empty()) {
        user = environmentValue("USER").GetBuffer();
    }
    if (!user.empty()) {
        roots.emplace_back(("/run/media/" + user).c_str());
    }
    return roots;
}

} // namespace

XpStringT<char> XpPathUtil::GetRootPath(const XpStringT<char>& path) {
    XpStringT<char> folder(path);
    // Climbs to the nearest folder that exists. The loop ends at "/" or the empty path, which are
    // their own parents.
    while (!XpFileOperation::IsDirAvailable(folder)) {
        const XpStringT<char> parent = GetFileDir(folder);
        if (parent == folder) {
            return XpStringT<char>();
        }
        folder = parent;
    }
    for (const XpStringT<char>& root : GetVolumeRoots()) {
        // Landing on a volume root that was not itself asked for means the volume below it is
        // absent. For /media/usb/x without usb the climb ends at /media/, and the mount point
        // found from there would be that of another disk.
        if (IsEqualPath(folder, root) && !IsEqualPath(path, root)) {
            return XpStringT<char>();
        }
    }
    // Links are resolved first, because a link may lead to a different mount than the folder that
    // holds it.
    const XpStringT<char> real = resolved(GetFileSystemRepresentation(folder));
    if (real.IsEmpty()) {
        return real;
    }
    return XpStringT<char>(XpMountTable::ReadSystem().MountPointOf(real.GetBuffer()).c_str());
}

void XpPathUtil::SetVolumeRoots(const std::vector<XpStringT<char>>& roots) {
    VolumeRoots& state = volumeRoots();
    std::lock_guard<std::mutex> guard(state.lock);
    state.roots = roots;
    state.given = true;
}

std::vector<XpStringT<char>> XpPathUtil::GetVolumeRoots() {
    VolumeRoots& state = volumeRoots();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.given) {
        state.roots = defaultVolumeRoots();
        state.given = true;
    }
    // Callers get a copy, so they can walk the list without holding the lock.
    return state.roots;
}

// The temporary folder ends in "/", while others usually do not, so names are best added with
// Concatenate, which handles both.
XpStringT<char> XpPathUtil::GetSpecialPath(int type, bool create) {
    switch (type) {
    case kTemporary:
        return createdWhenAsked(temporaryFolder(), create);
    case kPictures:
    case kMovies:
    case kMusic:
    case kDesktop:
    case kApplicationSupport:
    case kLogs:
        // The user's own folders are made whenever they are asked for.
        return createdWhenAsked(userFolder(type), true);
    case kApplicationResources:
        return resourceFolder();
    case kApplicationBundle:
        return executablePath();
    // The home folder answers kHome and every type without a case of its own.
    default:
        return createdWhenAsked(homeFolder(), create);
    }
}

XpStringT<char> XpPathUtil::GetAppPreferencePath(const XpStringT<char>&,
                                                 const XpStringT<char>& second,
                                                 const XpStringT<char>& third, bool create) {
    // The first argument has no effect. With second App and third Sets the result is usually
    // .local/share/App/Sets below the home folder.
    XpStringT<char> result = Concatenate(GetSpecialPath(kApplicationSupport, false), second);
    if (!third.IsEmpty()) {
        result = Concatenate(result, third);
    }
    if (create && !XpFileOperation::IsDirAvailable(result)) {
        // The outcome is not passed on: the path is returned even if the folder could not be made.
        XpFileOperation::MakeDirRecursively(result);
    }
    return result;
}

XpStringT<char> XpPathUtil::FindApplicationSpecifiedFile(const XpStringT<char>& name) {
    const XpStringT<char> extension = GetFileExt(name);
    // A folder within the name is ignored: sub/a.txt is looked for as a.txt beside the executable.
    XpStringT<char> candidate = Concatenate(resourceFolder(), GetFileName(name));
    // An extension that is only a dot is left off.
    if (extension.Length() > 1) {
        candidate += extension;
    }
    return XpFileOperation::IsPathAvailable(candidate, nullptr) ? candidate : XpStringT<char>();
}

// Linux file systems store names as the bytes they are given.
XpStringT<char> XpPathUtil::GetFileSystemRepresentation(const XpStringT<char>& path) {
    return path;
}

XpStringT<char> XpPathUtil::ConvertSystemPathToDisplayPath(const XpStringT<char>& path) {
    return path;
}

XpStringT<char> XpPathUtil::ConvertDisplayPathToSystemPath(const XpStringT<char>& path) {
    return path;
}
