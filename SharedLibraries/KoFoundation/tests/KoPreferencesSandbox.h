#pragma once

#include "KoConfiguration.h"
#include "KoLogger.h"
#include "KoSingleton.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Points the preferences and the Logs folder at a private temporary folder for one test
// and drops the settings and logger singletons on both ends, so each test reads its own
// preferences afresh.
class KoPreferencesSandbox {
public:
    KoPreferencesSandbox() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ko-foundation-XXXXXX").string();
        m_root = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        EXPECT_FALSE(m_root.empty()) << "no temporary folder";
        std::filesystem::create_directories(ConfigFolder());
        std::filesystem::create_directories(StateFolder());
        Save("XDG_CONFIG_HOME", ConfigFolder());
        Save("XDG_STATE_HOME", StateFolder());
        DropSingletons();
    }

    ~KoPreferencesSandbox() {
        DropSingletons();
        for (const Saved& saved : m_saved) {
            if (saved.present) {
                setenv(saved.name.c_str(), saved.value.c_str(), 1);
            } else {
                unsetenv(saved.name.c_str());
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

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
    struct Saved {
        std::string name;
        bool present;
        std::string value;
    };

    std::string ConfigFolder() const { return m_root + "/config"; }
    std::string StateFolder() const { return m_root + "/state"; }

    void Save(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old != nullptr, old != nullptr ? old : ""});
        setenv(name, value.c_str(), 1);
    }

    std::string m_root;
    std::vector<Saved> m_saved;
};
