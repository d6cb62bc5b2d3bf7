#pragma once

#include "KoConfiguration.h"
#include "KoLogger.h"
#include "KoSingleton.h"
#include "ScopedTestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Points the preferences and the Logs folder into a temporary home for one test and drops the
// settings and logger singletons on both ends, so each test reads its own preferences afresh.
class KoPreferencesSandbox {
public:
    KoPreferencesSandbox() {
        std::filesystem::create_directories(ConfigFolder());
        std::filesystem::create_directories(StateFolder());
        std::filesystem::create_directories(home_.Root() + "/tmp");
        DropSingletons();
    }

    ~KoPreferencesSandbox() { DropSingletons(); }

    KoPreferencesSandbox(const KoPreferencesSandbox&) = delete;
    KoPreferencesSandbox& operator=(const KoPreferencesSandbox&) = delete;

    // Stores the preferences of the application as a JSON object text.
    void WritePreferences(const std::string& json) const {
        std::ofstream(ConfigFolder() + "/com.quor.VexaDownloader.json") << json;
    }

    static void DropSingletons() {
        KoSingleton<KoConfiguration>::DeleteInstance();
        KoSingleton<KoLogger>::DeleteInstance();
    }

    std::string LogFolder() const { return StateFolder() + "/VexaDownloader"; }

    std::vector<std::filesystem::path> LogFiles() const {
        std::vector<std::filesystem::path> files;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(LogFolder(), missing)) {
            files.push_back(entry.path());
        }
        return files;
    }

    // Every line of every log file, then the files are removed.
    std::vector<std::string> TakeLogLines() const {
        std::vector<std::string> lines;
        for (const auto& file : LogFiles()) {
            std::ifstream stream(file);
            for (std::string line; std::getline(stream, line);) {
                lines.push_back(line);
            }
            std::filesystem::remove(file);
        }
        return lines;
    }

private:
    std::string ConfigFolder() const { return home_.Root() + "/config"; }
    std::string StateFolder() const { return home_.Root() + "/state"; }

    ScopedTestHome home_;
};
