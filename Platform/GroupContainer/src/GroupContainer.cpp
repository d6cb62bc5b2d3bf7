#include "GroupContainer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace GroupContainer {
namespace {

std::string absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : std::string();
}

std::string dataFolder() {
    std::string folder = absoluteEnvironmentPath("XDG_DATA_HOME");
    if (!folder.empty()) {
        return folder;
    }
    std::string home = absoluteEnvironmentPath("HOME");
    if (home.empty()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
            found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
            return std::string();
        }
        home = found->pw_dir;
    }
    return home + "/.local/share";
}

// Creates the missing folders of the path; only the last one is private to the user, as
// the folders above it are the user's ordinary ones.
bool makeFolders(const std::string& path, mode_t lastMode) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return mkdir(path.c_str(), lastMode) == 0 || errno == EEXIST;
}

// Another user's folder or a file in its place would let someone else read or plant the
// group's data, so only a folder of our own is accepted.
bool isPrivateFolder(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != geteuid()) {
        return false;
    }
    return (status.st_mode & 07777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

} // namespace

std::optional<std::string> Locate(const std::string& groupIdentifier) {
    std::string path = absoluteEnvironmentPath("KORVEX_GROUP_CONTAINER");
    if (path.empty()) {
        const std::string folder = dataFolder();
        if (folder.empty() || groupIdentifier.empty() || groupIdentifier[0] == '.' ||
            groupIdentifier.find('/') != std::string::npos) {
            return std::nullopt;
        }
        path = folder + "/" + groupIdentifier;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (!makeFolders(path, 0700) || !isPrivateFolder(path)) {
        return std::nullopt;
    }
    return path;
}

} // namespace GroupContainer
