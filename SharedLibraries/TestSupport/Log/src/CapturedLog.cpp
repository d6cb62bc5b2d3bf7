/*
 * Catches console log output by swapping the buffer of std::clog for a string stream. The
 * temporary home is built first, so the settings file written here lies where XDG_CONFIG_HOME
 * points before the old logger and settings are dropped.
 */
#include "CapturedLog.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "KoConfiguration.h"
#include "KoLogger.h"
#include "KoSingleton.h"

namespace {

void restartLogging() {
    KoSingleton<KoLogger>::DeleteInstance();
    KoSingleton<KoConfiguration>::DeleteInstance();
}

} // namespace

CapturedLog::CapturedLog() : savedConsole_(nullptr) {
    std::filesystem::create_directories(home_.Root() + "/config");
    std::filesystem::create_directories(home_.Root() + "/tmp");
    std::ofstream(home_.Root() + "/config/com.quor.VexaDownloader.json")
        << R"({"LogFacilityLevel": 4, "EnabledLogToFile": false, "EnabledLogToConsole": true})";
    restartLogging();
    savedConsole_ = std::clog.rdbuf(captured_.rdbuf());
}

CapturedLog::~CapturedLog() {
    // The logger goes while the stream is still caught, so its last lines stay off the real
    // console; the buffer must be restored before captured_ is destroyed.
    restartLogging();
    std::clog.rdbuf(savedConsole_);
}

std::vector<std::string> CapturedLog::Lines() {
    KoSingleton<KoLogger>::DeleteInstance();
    std::vector<std::string> lines;
    std::istringstream text(captured_.str());
    for (std::string line; std::getline(text, line);) {
        // Cuts through the first "> "; a line without it is kept whole.
        const std::size_t start = line.find("> ");
        lines.push_back(start == std::string::npos ? line : line.substr(start + 2));
    }
    return lines;
}
