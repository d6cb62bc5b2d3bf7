/*
 * Turns command-line text into checked numbers and name-value pairs, and blocks the stop signals
 * for programs that wait for them. The walk over the arguments stores nothing but the help flag;
 * each pair goes straight to the callback, whose refusal ends the walk.
 */
#include "ProgramOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

bool ParseOptionNumber(const std::string& text, unsigned long long limit,
                       unsigned long long& value) {
    // strtoull would accept a sign and wrap "-1" round to a huge value, so signs are refused
    // beforehand.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    // errno catches overflow, where strtoull returns the largest value and a limit that high would
    // let it pass; the end pointer catches leftovers, as in "12x".
    if (errno != 0 || *end != '\0' || parsed > limit) {
        return false;
    }
    value = parsed;
    return true;
}

bool ReadProgramOptions(
    int argc, char** argv, const char* program, bool& help,
    const std::function<bool(const std::string& name, const std::string& value)>& take) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            help = true;
        } else if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s needs a value\n", program, name.c_str());
            // The increment consumes the value, so "--help" standing in a value's place does not
            // set the flag.
            return false;
        } else if (!take(name, argv[++i])) {
            return false;
        }
    }
    return true;
}

sigset_t BlockStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}
