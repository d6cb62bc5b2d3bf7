#include "StandInHostRecord.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/Frames.h"

std::optional<nlohmann::json> AwaitStandInHost(const std::string& container) {
    const std::string path = container + "/stand-in-host.json";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The host writes under another name and then renames, so a file that exists here is already
    // complete.
    return nlohmann::json::parse(ReadWholeFile(path));
}

void StopStandInHost(const nlohmann::json& record) {
    const pid_t pid = record.at("pid").get<pid_t>();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
