#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ProcessExit.h"

namespace {

// What a process that ends through EndProcessNow wrote to its standard output, which is a
// pipe and therefore fully buffered.
TEST(ProcessExitTest, TheProcessEndsWithItsOutputFlushedAndNoExitHandlerRun) {
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        // Stands for the static destructors that would race the library's threads.
        std::atexit([] { std::fputs("[exit handler]", stdout); });
        std::fputs("last log line", stdout);
        EndProcessNow(3);
    }
    close(output[1]);
    std::string written;
    char buffer[256];
    for (ssize_t count; (count = read(output[0], buffer, sizeof(buffer))) > 0;) {
        written.append(buffer, static_cast<std::size_t>(count));
    }
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    EXPECT_EQ(written, "last log line");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

} // namespace
