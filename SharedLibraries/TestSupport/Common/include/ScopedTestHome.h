#pragma once

#include <string>
#include <utility>
#include <vector>

// Points HOME, the XDG base directories and TMPDIR at folders inside a fresh temporary
// folder for its lifetime (lookups of special folders create what they find missing),
// then restores the environment and removes the folder.
class ScopedTestHome {
public:
    ScopedTestHome();
    ~ScopedTestHome();

    ScopedTestHome(const ScopedTestHome&) = delete;
    ScopedTestHome& operator=(const ScopedTestHome&) = delete;

    // The temporary folder; HOME is Root() + "/home", XDG_STATE_HOME Root() + "/state",
    // XDG_DATA_HOME Root() + "/data", XDG_CONFIG_HOME Root() + "/config",
    // XDG_CACHE_HOME Root() + "/cache", TMPDIR Root() + "/tmp". Only Root() exists yet.
    const std::string& Root() const { return root_; }

    // Sets or (for a null value) removes a variable until the end of the object's life.
    void Set(const char* name, const char* value);

private:
    std::string root_;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};
