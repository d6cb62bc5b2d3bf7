#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct SpawnOptions {
    // Set in, or added to, this process's environment for the program.
    std::vector<std::pair<std::string, std::string>> environment;
    // Where its standard error goes; empty: where ours goes.
    std::string errorFile = "/dev/null";
    // Pipes to its standard input and from its standard output instead of /dev/null.
    bool pipeInput = false;
    bool pipeOutput = false;
    // Its own process group, so that a terminal's signals for ours do not reach it.
    bool ownProcessGroup = false;
};

// A program started for a test or a demo with its standard input and output on /dev/null
// or on pipes; ended with SIGTERM and waited for at the end of the object's life unless it
// has ended before.
class SpawnedProgram {
public:
    explicit SpawnedProgram(const std::vector<std::string>& arguments,
                            const SpawnOptions& options = {});
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Our ends of the pipes, -1 without one (or once closed).
    int InputDescriptor() const { return input_; }
    int OutputDescriptor() const { return output_; }
    // Ends its input: a program that reads it to the end learns that we are done.
    void CloseInput();

    // Its wait status once it has ended, waiting up to the limit; nothing while it runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    // Sends SIGTERM and waits for it.
    void Stop();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::optional<int> status_;
};
