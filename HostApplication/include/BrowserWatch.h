#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// Whether the browser whose pages use the host still runs. The extension's handler names
// the browser in KORVEX_BROWSER_PID when it starts the host; the host then watches that one
// process (a process that has ended, or another that took over its number, is gone).
// Without a usable number it looks for any running Chromium or Firefox of the user.
class BrowserWatch {
public:
    static constexpr char kBrowserPidVariable[] = "KORVEX_BROWSER_PID";

    // From the variable of this process.
    static BrowserWatch FromEnvironment();
    // Watches the process with this number, as it is now.
    static BrowserWatch ForProcess(pid_t pid);
    // Looks for a browser by its program name.
    static BrowserWatch AnyBrowser();

    bool IsBrowserRunning() const;

private:
    struct Watched {
        pid_t pid;
        // The process's start time when the watch began, so that a later process with the
        // same number is not taken for the browser; empty when it did not run then.
        std::optional<unsigned long long> startTime;
    };

    explicit BrowserWatch(std::optional<Watched> watched);

    std::optional<Watched> watched_;
};

// Whether a program name (as the kernel shortens it) is one of the browsers looked for.
bool IsBrowserProgramName(const std::string& name);
