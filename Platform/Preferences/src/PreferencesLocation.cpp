/*
 * Builds the path of a preferences file from the environment, the user database and the name of
 * the running executable. An empty string stands for failure at every step, and
 * PreferencesFilePath passes it on as its own result. No folder is created or checked here.
 */
#include "PreferencesLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace Preferences {
namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // A relative HOME would depend on the working directory, so the user database is asked
    // instead.
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return std::string();
}

std::string runningExecutableName() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return std::string();
    }
    // readlink writes no terminating NUL, so the length bounds the text.
    const std::string path(buffer.data(), static_cast<std::size_t>(length));
    // For "/usr/bin/app" the last slash is at 8 and the name starts at 9.
    return path.substr(path.rfind('/') + 1);
}

bool isAcceptedIdentifier(const std::string& identifier) {
    // An embedded NUL would end the path early once it is passed on as a C string.
    return !identifier.empty() && identifier[0] != '.' &&
           identifier.find('/') == std::string::npos && identifier.find('\0') == std::string::npos;
}

} // namespace

std::string ConfigurationFolder() {
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    if (configured != nullptr && configured[0] == '/') {
        return configured;
    }
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

std::string PreferencesFilePath(const std::string& identifier) {
    const std::string name = identifier.empty() ? runningExecutableName() : identifier;
    const std::string folder = ConfigurationFolder();
    if (!isAcceptedIdentifier(name) || folder.empty()) {
        return std::string();
    }
    return folder + "/" + name + ".json";
}

} // namespace Preferences
