/*
 * Runs the host's side of the row exchange in this process and the extension's side in a spawned
 * worker, both on one fresh folder, then requires both to succeed.
 */
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/DatabaseExchange.h"

extern char** environ;

namespace {

TEST(TwoProcessTest, WritingAndReadingAtOnceLosesNothing) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "TwoProcessTest.XXXXXX").string();
    // mkdtemp replaces the X's in place, so folder holds the real name only after this call.
    ASSERT_NE(mkdtemp(&folder[0]), nullptr);
    const std::string count = "200";

    std::string program = SHARED_DATABASE_WORKER;
    char* argv[] = {&program[0], &folder[0], const_cast<char*>(count.c_str()), nullptr};
    pid_t extension = -1;
    ASSERT_EQ(posix_spawn(&extension, program.c_str(), nullptr, nullptr, argv, environ), 0);

    EXPECT_EQ(ExchangeRows(folder, ExchangeSide::Host, std::stoi(count), std::chrono::seconds(60)),
              "");
    int status = 0;
    // Reaping the worker first ensures that it no longer uses the databases when the folder is
    // removed.
    ASSERT_EQ(waitpid(extension, &status, 0), extension);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the extension's side lost or doubled rows";
    std::filesystem::remove_all(folder);
}

} // namespace
