/*
 * Tells from /proc whether the browser still runs. A watch follows either one process, known by
 * pid and start time, or any browser program of the current user; FromEnvironment chooses between
 * them. ForProcess records the start time when the watch is made, and IsBrowserRunning compares it
 * on later calls.
 */
#include "BrowserWatch.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

struct ProcessState {
    char state;
    // Counted in clock ticks since boot; together with the pid it tells a process from a later one
    // that reuses the number.
    unsigned long long startTime;
};

// From /proc/<pid>/stat; the program name in parentheses may hold spaces and parentheses
// itself, so the fields are counted from the last ')'.
std::optional<ProcessState> ReadProcessState(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text)) {
        return std::nullopt;
    }
    // For "42 (a) b) S 1 ..." the last ')' ends the name, and the rest starts at the state "S".
    const std::string::size_type nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(text.substr(nameEnd + 1));
    ProcessState process{};
    fields >> process.state;
    // The start time is the 22nd field; the state is the 3rd.
    std::string skipped;
    for (int field = 4; field < 22; ++field) {
        fields >> skipped;
    }
    fields >> process.startTime;
    // A line with too few fields leaves the stream failed, so a partial record is not returned.
    if (!fields) {
        return std::nullopt;
    }
    return process;
}

// A zombie (Z) has exited but keeps its /proc entry until its parent reaps it, so the entry alone
// proves nothing.
bool IsAlive(const ProcessState& process) {
    return process.state != 'Z' && process.state != 'X';
}

// strtol would accept leading spaces and a sign, hence the test for a first digit. "12ab", "0" and
// values above INT_MAX are rejected too.
std::optional<pid_t> ParsePid(const char* text) {
    if (text == nullptr || *text < '0' || *text > '9') {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value <= 0 || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<pid_t>(value);
}

// The folder's owner must be this process's effective user, so another user's browser does not
// count.
bool IsUsersBrowser(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || info.st_uid != geteuid()) {
        return false;
    }
    std::ifstream file(folder + "/comm");
    std::string name;
    return std::getline(file, name) && IsBrowserProgramName(name);
}

bool AnyBrowserRuns() {
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), &closedir);
    if (!proc) {
        return false;
    }
    while (const dirent* entry = readdir(proc.get())) {
        // Skips entries that are not processes, such as "self" or "meminfo".
        const std::optional<pid_t> pid = ParsePid(entry->d_name);
        if (!pid || !IsUsersBrowser(std::string("/proc/") + entry->d_name)) {
            continue;
        }
        // The process may have ended since the folder was listed; the search then goes on with the
        // next entry.
        const std::optional<ProcessState> process = ReadProcessState(*pid);
        if (process && IsAlive(*process)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Names must match exactly; "chromium-browser" is listed as its first 15 bytes, "chromium-browse".
bool IsBrowserProgramName(const std::string& name) {
    // The kernel keeps the first 15 bytes of a program's name.
    static constexpr std::array<const char*, 6> kNames = {
        "chromium", "chromium-browse", "chrome", "firefox", "firefox-esr", "firefox-bin"};
    for (const char* known : kNames) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

BrowserWatch::BrowserWatch(std::optional<Watched> watched) : watched_(watched) {}

// An unset or malformed variable falls back to watching for any browser.
BrowserWatch BrowserWatch::FromEnvironment() {
    const std::optional<pid_t> pid = ParsePid(getenv(kBrowserPidVariable));
    return pid ? ForProcess(*pid) : AnyBrowser();
}

// If the process is already gone, startTime stays empty and the watch reports "not running" from
// then on.
BrowserWatch BrowserWatch::ForProcess(pid_t pid) {
    Watched watched{pid, std::nullopt};
    const std::optional<ProcessState> process = ReadProcessState(pid);
    if (process && IsAlive(*process)) {
        watched.startTime = process->startTime;
    }
    return BrowserWatch(watched);
}

BrowserWatch BrowserWatch::AnyBrowser() {
    return BrowserWatch(std::nullopt);
}

bool BrowserWatch::IsBrowserRunning() const {
    if (!watched_) {
        return AnyBrowserRuns();
    }
    if (!watched_->startTime) {
        return false;
    }
    // With pid 500 recorded at start time 9000, a new process 500 started at 12000 does not match.
    const std::optional<ProcessState> process = ReadProcessState(watched_->pid);
    return process && IsAlive(*process) && process->startTime == *watched_->startTime;
}
