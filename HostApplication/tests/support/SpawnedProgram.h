#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct SpawnOptions {
    // Set in, or added to, this process's environment for the program.
    std::vector<std::pair<std::string, std::string>> environment;
    // Where its standard error goes.
    std::string errorFile = "/dev/null";
};

// A program started for a test with its standard input and output on /dev/null; ended
// with SIGTERM and waited for at the end of the object's life unless it has ended before.
class SpawnedProgram {
public:
    explicit SpawnedProgram(const std::vector<std::string>& arguments,
                            const SpawnOptions& options = {});
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Its wait status once it has ended, waiting up to the limit; nothing while it runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    // Sends SIGTERM and waits for it.
    void Stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};
