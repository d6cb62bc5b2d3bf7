/*
 * Sets up file logging for a test and reads the result back. The constructor writes the
 * preferences, clears the log folder and drops the existing settings and logger, so that their
 * next use starts from the new file.
 */
#include "support/CapturedLog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "KoConfiguration.h"
#include "KoLogger.h"
#include "KoSingleton.h"

namespace {

// A missing variable fails the test, but the null pointer is never turned into a string.
std::string environmentFolder(const char* name) {
    const char* value = std::getenv(name);
    EXPECT_NE(value, nullptr) << name << " is not set";
    return value != nullptr ? value : "";
}

} // namespace

CapturedLog::CapturedLog() : folder_(environmentFolder("XDG_STATE_HOME") + "/VexaDownloader") {
    const std::string config = environmentFolder("XDG_CONFIG_HOME");
    std::filesystem::create_directories(config);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything reads it.
    std::ofstream(config + "/com.quor.VexaDownloader.json")
        << R"({"LogFacilityLevel": 4, "EnabledLogToFile": true, "EnabledLogToConsole": false})";
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    // Settings and logger made earlier in this process read other preferences.
    KoSingleton<KoConfiguration>::DeleteInstance();
    KoSingleton<KoLogger>::DeleteInstance();
}

std::vector<std::string> CapturedLog::Lines() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code, a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        files.push_back(entry.path());
    }
    // The names hold the creation time, so their order is the order of the loggers.
    std::sort(files.begin(), files.end());

    std::vector<std::string> lines;
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            // Cuts at the first "> " only, so a later one in the text survives.
            const std::size_t start = line.find("> ");
            lines.push_back(start == std::string::npos ? line : line.substr(start + 2));
        }
    }
    return lines;
}
