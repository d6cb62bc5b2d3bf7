#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program started for a test with its output on /dev/null; ended with SIGTERM and
// waited for at the end of the object's life.
class SpawnedProgram {
public:
    explicit SpawnedProgram(const std::vector<std::string>& arguments);
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};
