/*
 * Runs the built program as a child process, feeds it length-prefixed frames from a file and
 * checks its exit status, its answers and the host it started. Run() returns once the program has
 * ended, but the host may come up later, so the tests then wait for the record it leaves in the
 * container. They stop that host themselves, and the fixture's destructor ends any that remain.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "SharedDatabases.h"
#include "TempFolder.h"
#include "support/Frames.h"
#include "support/StandInHostRecord.h"

extern char** environ;

namespace {

// The program run as a browser runs it, on these frames, with the stand-in as its host.
// The handler starts a host for each message until one holds the lock, and the hosts
// outlive it. The test takes them in when the handler ends and ends every one of them
// before its folder goes, so that none starts late into a folder already removed.
class VexaDownloaderExTest : public ::testing::Test {
protected:
    // Orphaned descendants now pass to this process instead of init. Without this, the hosts would
    // not show up in Children() and waitpid() could not collect them.
    VexaDownloaderExTest() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~VexaDownloaderExTest() override {
        for (const pid_t host : Children()) {
            ::kill(host, SIGTERM);
            ::waitpid(host, nullptr, 0);
        }
    }

    static std::vector<pid_t> Children() {
        std::vector<pid_t> children;
        // Each of these files lists the children of one thread only, so the lists of all threads
        // are joined.
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream list(task.path() / "children");
            for (pid_t child = 0; list >> child;) {
                children.push_back(child);
            }
        }
        return children;
    }

    // The program's exit status and its answers.
    std::pair<int, std::vector<nlohmann::json>> Run(const std::string& frames) {
        WriteWholeFile(scratch / "in", frames);
        std::vector<std::string> environment = {
            "KORVEX_GROUP_CONTAINER=" + container(),
            std::string("KORVEX_HOST_EXECUTABLE=") + STAND_IN_HOST,
            "PATH=/usr/bin:/bin",
        };
        // envp points into the strings of environment, so that vector must not change from here
        // until the spawn.
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Input from a file ends after the last frame, which gives the program an end of input to
        // stop at.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, (scratch / "in").c_str(), O_RDONLY,
                                         0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (scratch / "out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char program[] = VEXA_DOWNLOADER_EX;
        char* argv[] = {program, nullptr};
        pid_t pid = -1;
        const int failed = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        int status = -1;
        // When the spawn fails, waitpid() is skipped; with pid still at -1 it would wait for any
        // child.
        if (failed != 0 || waitpid(pid, &status, 0) != pid) {
            ADD_FAILURE() << "cannot run " << program;
        }
        // This is the raw wait status: 0 means a normal exit with code 0, while exit code 1 would
        // read 256.
        return {status, ParseFrames(ReadWholeFile(scratch / "out"))};
    }

    std::string container() const { return scratch / "container"; }

    TempFolder scratch;
};

// The page is given once as the string "77" and once as the number 77, and both are accepted. The
// array in between gets the only answer and does not end the program; the poll finds no results
// and stays silent.
TEST_F(VexaDownloaderExTest, ThePagesRequestStartsTheHostAndWaitsForItInTheDatabase) {
    const std::string request = R"({"cmd":"korvex_request_sequence_start","param":{}})";
    const auto [status, answers] =
        Run(Frame(nlohmann::json{{"page", "77"},
                                 {"name", "korvex_request_sequence_start"},
                                 {"userInfo", {{"korvex_cmd", request}}}}) +
            Frame(std::string("[]")) +
            Frame(nlohmann::json{{"page", 77}, {"name", "korvex_get_result"}}));
    EXPECT_EQ(status, 0);
    const std::vector<nlohmann::json> expected = {{{"error", "not_an_object"}}};
    EXPECT_EQ(answers, expected);

    const auto host = AwaitStandInHost(container());
    ASSERT_TRUE(host);
    // The program's parent is this test, which therefore stands in the browser's place.
    EXPECT_EQ(host->at("browser"), std::to_string(getpid()));
    TakenRows<CommandRow> rows = CommandDatabase(container() + "/korvexex.db").Take();
    ASSERT_EQ(rows.Rows().size(), 1u);
    EXPECT_EQ(rows.Rows()[0].page, "77");
    EXPECT_EQ(rows.Rows()[0].request, request);
    StopStandInHost(*host);
}

TEST_F(VexaDownloaderExTest, TheVersionComesFromTheBuild) {
    const auto [status, answers] =
        Run(Frame(nlohmann::json{{"page", 1}, {"name", "korvex_get_appversion"}}));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(answers.size(), 1u);
    // The result is JSON text inside the JSON answer, so it is parsed a second time.
    const auto reply = nlohmann::json::parse(answers[0]["userInfo"]["result"].get<std::string>());
    EXPECT_EQ(reply["version"], VEXA_EXTENSION_VERSION);
    if (const auto host = AwaitStandInHost(container())) {
        StopStandInHost(*host);
    }
}

} // namespace
