// Plays the host for the extension's tests: it takes the host's instance lock in the group
// container, writes down how it was started into "stand-in-host.json" there, and holds the
// lock until it is sent SIGTERM (or for at most a minute, so that nothing outlives a test).

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "InstanceLock.h"
#include "SharedContainer.h"

namespace {

std::string linkTarget(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

// Descriptors above the standard three, apart from the one that lists them.
int extraDescriptors() {
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(directory)) {
        const int descriptor = std::atoi(entry->d_name);
        if (descriptor > STDERR_FILENO && descriptor != dirfd(directory)) {
            ++count;
        }
    }
    closedir(directory);
    return count;
}

} // namespace

int main() {
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    sigprocmask(SIG_BLOCK, &terminate, nullptr);

    const auto folder = SharedContainer::Folder();
    const auto lockFile = SharedContainer::FilePath(SharedContainer::kHostLockFile);
    if (!folder || !lockFile) {
        return 2;
    }
    // Counted before the lock adds its own.
    const int inherited = extraDescriptors();
    const auto lock = GroupContainer::InstanceLock::TryAcquire(*lockFile);
    if (!lock) {
        return 1;
    }
    const char* browser = std::getenv("KORVEX_BROWSER_PID");
    const nlohmann::json record = {
        {"pid", getpid()},
        {"session", getsid(0)},
        {"browser", browser ? browser : ""},
        {"stdin", linkTarget("/proc/self/fd/0")},
        {"stdout", linkTarget("/proc/self/fd/1")},
        {"stderr", linkTarget("/proc/self/fd/2")},
        {"extraDescriptors", inherited},
    };
    const std::string path = *folder + "/stand-in-host.json";
    std::ofstream(path + ".part") << record.dump();
    std::rename((path + ".part").c_str(), path.c_str());

    const timespec limit{60, 0};
    sigtimedwait(&terminate, nullptr, &limit);
    return 0;
}
