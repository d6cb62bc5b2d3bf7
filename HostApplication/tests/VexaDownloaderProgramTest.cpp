#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "InstanceLock.h"
#include "Notifications.h"
#include "ScratchFolder.h"
#include "SharedContainer.h"
#include "SharedDatabases.h"
#include "SpawnedProgram.h"

namespace {

using namespace std::chrono_literals;

// The result rows as they stand, read without the write lock that a Take holds: a test that
// polls must not keep the host from writing.
std::vector<ResultRow> PeekResults(const std::string& path) {
    std::vector<ResultRow> rows;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(database, 1000);
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(database, "SELECT id, page, process, param FROM VexaDownloaderData",
                               -1, &query, nullptr) == SQLITE_OK) {
            while (sqlite3_step(query) == SQLITE_ROW) {
                auto text = [query](int column) {
                    const unsigned char* value = sqlite3_column_text(query, column);
                    return value ? std::string(reinterpret_cast<const char*>(value))
                                 : std::string();
                };
                rows.push_back({sqlite3_column_int64(query, 0), text(1), text(2), text(3)});
            }
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(database);
    return rows;
}

// Generous bounds: each is a limit, not an expected time.
constexpr auto kStartLimit = 20s;
constexpr auto kExitLimit = 10s;

// The program as the extension's handler starts it, in a scratch container and home, with
// a stand-in browser process and its timers shortened through the preferences.
class VexaDownloaderProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(browser_->Started()); }

    std::unique_ptr<SpawnedProgram> StartHost(int idleMs = 3600000) {
        std::ofstream(home_ / "com.quor.VexaDownloader.json")
            << nlohmann::json{{"BrowserCheckInterval", 50}, {"IdleTerminateInterval", idleMs}};
        SpawnOptions options;
        options.environment = {{"KORVEX_GROUP_CONTAINER", container_.Path()},
                               {"KORVEX_BROWSER_PID", std::to_string(browser_->Pid())},
                               {"HOME", home_.Path()},
                               {"XDG_CONFIG_HOME", home_.Path()},
                               {"XDG_STATE_HOME", home_.Path()},
                               {"XDG_DATA_HOME", home_.Path()}};
        options.errorFile = home_ / "stderr.txt";
        return std::make_unique<SpawnedProgram>(std::vector<std::string>{VEXA_DOWNLOADER_PATH},
                                                options);
    }

    // Bounded wait until the host has launched: it answers a request.
    bool Answers(const std::string& page) {
        if (!commands_.Insert(page, R"({"cmd": "korvex_get_environment_information"})")) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const ResultRow& row : PeekResults(*results_.Path())) {
                if (row.page == page && row.process == "return") {
                    return true;
                }
            }
            // Waiting on the host's process keeps this bounded without a sleep of its own.
            if (host_->WaitForExit(20ms)) {
                return false;
            }
        }
        return false;
    }

    // The host ended of its own accord, cleanly, and without a sanitizer's report.
    void ExpectEndsCleanly() {
        const std::optional<int> status = host_->WaitForExit(kExitLimit);
        ASSERT_TRUE(status) << "the host still runs";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        EXPECT_EQ(ErrorOutput().find("Sanitizer"), std::string::npos) << ErrorOutput();
    }

    std::string ErrorOutput() {
        std::ifstream file(home_ / "stderr.txt");
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    ScratchFolder container_;
    ScratchFolder home_;
    CommandDatabase commands_{container_ / SharedContainer::kCommandDatabaseFile};
    ResultDatabase results_{container_ / SharedContainer::kResultDatabaseFile};
    std::unique_ptr<SpawnedProgram> browser_ =
        std::make_unique<SpawnedProgram>(std::vector<std::string>{"/bin/sleep", "600"});
    std::unique_ptr<SpawnedProgram> host_;
};

TEST_F(VexaDownloaderProgramTest, ARequestRowGetsAResultRowAndOldResultsAreRemovedAtStart) {
    ASSERT_TRUE(results_.Insert("old", "return", R"({"cmd": "from an earlier run"})"));
    host_ = StartHost();

    ASSERT_TRUE(Answers("P"));
    TakenRows<ResultRow> taken = results_.Take();
    ASSERT_EQ(taken.Rows().size(), 1u);
    const nlohmann::json result = nlohmann::json::parse(taken.Rows()[0].param);
    EXPECT_EQ(result["cmd"], "korvex_get_environment_information");
    EXPECT_EQ(result["korvex_result"], "success");
    EXPECT_FALSE(host_->WaitForExit(0ms));
}

TEST_F(VexaDownloaderProgramTest, TheBrowserEndingEndsTheHost) {
    host_ = StartHost();
    ASSERT_TRUE(Answers("P"));
    browser_->Stop();
    ExpectEndsCleanly();
}

TEST_F(VexaDownloaderProgramTest, TheIdleTimeEndsTheHost) {
    host_ = StartHost(300);
    ExpectEndsCleanly();
}

// Takes connections on a loopback port and never answers: a download from it waits.
class SilentServer {
public:
    SilentServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(listener_, 8) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentServer() { close(listener_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/task"; }

private:
    int listener_ = -1;
    unsigned int port_ = 0;
};

// The holding page's sequence is busy in the library: its task download waits for an
// answer.
class HeldCoreTest : public VexaDownloaderProgramTest {
protected:
    void SetUp() override {
        VexaDownloaderProgramTest::SetUp();
        host_ = StartHost();
        ASSERT_TRUE(Answers("P"));
        ASSERT_TRUE(
            commands_.Insert("P", nlohmann::json{{"cmd", "korvex_request_sequence_start"},
                                                 {"param", {{"trigger_url", silentServer_.Url()}}}}
                                      .dump()));
        // The host's answer to another page's start shows that P holds the core.
        ASSERT_TRUE(commands_.Insert("Q", R"({"cmd": "korvex_request_sequence_start"})"));
        ASSERT_TRUE(ResultFor("Q", "err_not_primary_instance"));
    }

    bool ResultFor(const std::string& page, const std::string& answer) {
        const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < deadline && !host_->WaitForExit(20ms)) {
            for (const ResultRow& row : PeekResults(*results_.Path())) {
                if (row.page == page &&
                    nlohmann::json::parse(row.param).value("korvex_result", "") == answer) {
                    return true;
                }
            }
        }
        return false;
    }

    SilentServer silentServer_;
};

TEST_F(HeldCoreTest, CommandTerminateEventForAnotherPageLeavesTheHostRunning) {
    ASSERT_EQ(
        Notifications::Post(container_.Path(), {SharedContainer::kCommandTerminateEvent, "Q"}), 1u);
    // The host answers this one itself, while the library's worker waits for the download.
    ASSERT_TRUE(commands_.Insert("R", R"({"cmd": "korvex_request_sequence_start"})"));
    EXPECT_TRUE(ResultFor("R", "err_not_primary_instance")) << "the host answers afterwards";
    // The notification waited on the host's socket before the request was written.
    EXPECT_FALSE(host_->WaitForExit(300ms));
}

// Also the end of a process whose library thread is in the middle of a download.
TEST_F(HeldCoreTest, CommandTerminateEventForTheHoldingPageEndsTheHost) {
    ASSERT_EQ(
        Notifications::Post(container_.Path(), {SharedContainer::kCommandTerminateEvent, "P"}), 1u);
    ExpectEndsCleanly();
}

TEST_F(VexaDownloaderProgramTest, ASecondInstanceEndsAtOnceAndLeavesTheFilesAlone) {
    host_ = StartHost();
    ASSERT_TRUE(Answers("P"));
    ASSERT_TRUE(GroupContainer::InstanceLock::IsHeld(container_ / SharedContainer::kHostLockFile));

    const std::unique_ptr<SpawnedProgram> second = StartHost();
    const std::optional<int> status = second->WaitForExit(kExitLimit);
    ASSERT_TRUE(status) << "the second instance still runs";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(results_.Take().Rows().size(), 1u) << "the first host's result is still there";
    EXPECT_FALSE(host_->WaitForExit(0ms));
}

} // namespace
