#pragma once

#include <signal.h>

#include <functional>
#include <string>

// A number given to a program on its command line: decimal, or hexadecimal after "0x", no
// sign, at most `limit`. False, leaving the target alone, for anything else.
bool ParseOptionNumber(const std::string& text, unsigned long long limit,
                       unsigned long long& value);

template <typename T>
bool ParseOptionNumber(const std::string& text, unsigned long long limit, T& target) {
    unsigned long long value = 0;
    if (!ParseOptionNumber(text, limit, value)) {
        return false;
    }
    target = static_cast<T>(value);
    return true;
}

// Walks a program's arguments: "--help" or "-h" set `help`, every other argument is a name
// followed by its value, handed to `take`, which returns false (having said why on standard
// error) for a name it does not know or a value it refuses. False when a name lacks its
// value or `take` refused one.
bool ReadProgramOptions(
    int argc, char** argv, const char* program, bool& help,
    const std::function<bool(const std::string& name, const std::string& value)>& take);

// Blocks SIGTERM and SIGINT in the calling thread and returns them as a set. Called before
// any other thread starts, so that every thread inherits the mask and only a sigwait on the
// set sees the signals.
sigset_t BlockStopSignals();
