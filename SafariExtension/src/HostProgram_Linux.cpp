/*
 * Starts the host through posix_spawn and tells whether it runs by asking its instance lock, so
 * the answer does not depend on the process id kept from a start. Open gathers what the child gets
 * before the spawn: its descriptors, its signal state and session, and an environment copied from
 * ours with the browser's process id put in. The arrays handed to the spawn point into local
 * strings, which therefore live until the call returns.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "ContainingApp.h"
#include "InstanceLock.h"

extern char** environ;

namespace {

constexpr char kBrowserVariable[] = "KORVEX_BROWSER_PID";

// Our environment with the browser's process named; any value we had ourselves is replaced.
std::vector<std::string> hostEnvironment(pid_t browser) {
    std::vector<std::string> environment;
    const std::size_t prefix = std::strlen(kBrowserVariable);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The '=' test makes the whole name count: KORVEX_BROWSER_PID=999999 is left out, while a
        // longer name such as KORVEX_BROWSER_PIDS=1 is kept.
        if (std::strncmp(*entry, kBrowserVariable, prefix) != 0 || (*entry)[prefix] != '=') {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back(std::string(kBrowserVariable) + "=" + std::to_string(browser));
    return environment;
}

// The pointers lead into the given strings, so the vector must stay alive and unchanged while the
// result is used. The null at the end marks the end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

} // namespace

HostProgram::HostProgram(std::optional<std::string> lockFile, std::string executable, pid_t browser)
    : lockFile_(std::move(lockFile)), executable_(std::move(executable)), browser_(browser) {}

bool HostProgram::IsRunning() const {
    return lockFile_ && GroupContainer::InstanceLock::IsHeld(*lockFile_);
}

bool HostProgram::Open() {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // File actions run in the order they were added, in the child alone: descriptors 0 to 2 are
    // replaced first, then everything from 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // Its own session, so that the browser's ending of our process group does not reach it,
    // and the signals we ignore given back to their defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so without this the host would start with both
    // signals ignored.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> arguments = {executable_};
    std::vector<std::string> environment = hostEnvironment(browser_);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    pid_t child = -1;
    // posix_spawn returns the error number itself. The path is used as given, without a search
    // through PATH.
    const int failed =
        posix_spawn(&child, executable_.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return false;
    }
    // Reached after a successful spawn alone, so a failed Open leaves the earlier process id in
    // place.
    lastStarted_ = child;
    return true;
}
