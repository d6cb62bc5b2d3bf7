#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// The host application as the extension sees it: whether it runs, and starting it.
class IContainingApp {
public:
    virtual ~IContainingApp() = default;
    virtual bool IsRunning() const = 0;
    // Starts the host in the background; false when it could not be started.
    virtual bool Open() = 0;
};

// The host found through its instance lock and started as a detached program: its own
// session, standard streams on /dev/null, no descriptor of ours, and KORVEX_BROWSER_PID set
// to the browser so that it can end with it.
class HostProgram : public IContainingApp {
public:
    // No lock file (no container) counts as a host that does not run.
    HostProgram(std::optional<std::string> lockFile, std::string executable, pid_t browser);

    bool IsRunning() const override;
    bool Open() override;
    // The process started by the last successful Open.
    pid_t LastStarted() const { return lastStarted_; }

private:
    std::optional<std::string> lockFile_;
    std::string executable_;
    pid_t browser_;
    pid_t lastStarted_ = -1;
};
