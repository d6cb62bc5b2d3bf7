/*
 * Redirects the process's environment into a new temporary folder and undoes it on destruction.
 * Every change, the constructor's own included, goes through Set, which first records the old
 * state, so the destructor can replay the records.
 */
#include "ScopedTestHome.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

ScopedTestHome::ScopedTestHome() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vexa-test-home-XXXXXX";
    // mkdtemp fills in the X's in place. A failure throws before any variable has changed.
    if (mkdtemp(&pattern[0]) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    root_ = pattern;
    Set("HOME", (root_ + "/home").c_str());
    Set("XDG_STATE_HOME", (root_ + "/state").c_str());
    Set("XDG_DATA_HOME", (root_ + "/data").c_str());
    Set("XDG_CONFIG_HOME", (root_ + "/config").c_str());
    Set("XDG_CACHE_HOME", (root_ + "/cache").c_str());
    Set("TMPDIR", (root_ + "/tmp").c_str());
}

ScopedTestHome::~ScopedTestHome() {
    // Newest first, so that a variable set twice ends with the value it had before the first
    // change.
    for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) {
        if (entry->second.first) {
            setenv(entry->first.c_str(), entry->second.second.c_str(), 1);
        } else {
            unsetenv(entry->first.c_str());
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void ScopedTestHome::Set(const char* name, const char* value) {
    const char* previous = getenv(name);
    // The flag tells a variable that was unset from one that was set but empty.
    saved_.push_back({name, {previous != nullptr, previous != nullptr ? previous : ""}});
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}
