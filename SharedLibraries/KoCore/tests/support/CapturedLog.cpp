/*
 * Captures log output through process-wide state, the XDG_CONFIG_HOME variable and the buffer of
 * std::clog, which the constructor replaces and the destructor puts back; nested instances must
 * therefore end in reverse order.
 */
#include "CapturedLog.h"

#include <cstdlib>
#include <filesystem>

#include "AppPreferences.h"
#include "KoConfiguration.h"
#include "KoLogger.h"
#include "KoSingleton.h"

namespace {

void restartLogging() {
    KoSingleton<KoLogger>::DeleteInstance();
    KoSingleton<KoConfiguration>::DeleteInstance();
}

} // namespace

CapturedLog::CapturedLog() : hadConfigHome_(std::getenv("XDG_CONFIG_HOME") != nullptr) {
    if (hadConfigHome_) {
        savedConfigHome_ = std::getenv("XDG_CONFIG_HOME");
    }
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer; on failure folder_
    // stays empty.
    std::string folder = (std::filesystem::temp_directory_path() / "core-log-XXXXXX").string();
    folder_ = ::mkdtemp(&folder[0]) != nullptr ? folder : std::string();
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    Preferences::AppPreferences settings("com.quor.VexaDownloader");
    settings.SetInteger("LogFacilityLevel", 4);
    settings.SetBoolean("EnabledLogToConsole", true);
    restartLogging();
    savedConsole_ = std::clog.rdbuf(captured_.rdbuf());
}

CapturedLog::~CapturedLog() {
    // The logger ends while std::clog still writes to captured_, so its last lines don't reach the
    // real console.
    restartLogging();
    std::clog.rdbuf(savedConsole_);
    if (hadConfigHome_) {
        ::setenv("XDG_CONFIG_HOME", savedConfigHome_.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // With an error code remove_all reports failure without throwing a filesystem error out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> CapturedLog::Lines() {
    KoSingleton<KoLogger>::DeleteInstance();
    std::vector<std::string> lines;
    std::istringstream text(captured_.str());
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}
