/*
 * Checks BrowserWatch against real processes: one followed by its number, one that ended before
 * the watch began, and one found by its name. The name check is also tested on its own.
 */
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "BrowserWatch.h"
#include "SpawnedProgram.h"

namespace {

TEST(BrowserWatchTest, TheWatchedProcessRunsUntilItEnds) {
    SpawnedProgram browser({"/bin/sleep", "600"});
    ASSERT_TRUE(browser.Started());
    const BrowserWatch watch = BrowserWatch::ForProcess(browser.Pid());
    EXPECT_TRUE(watch.IsBrowserRunning());

    // Ended but not yet reaped: the number still names a process, a finished one.
    kill(browser.Pid(), SIGKILL);
    siginfo_t ended{};
    // WNOWAIT waits for the end but leaves the process unreaped, which is the state the next check
    // needs.
    ASSERT_EQ(waitid(P_PID, browser.Pid(), &ended, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(watch.IsBrowserRunning());

    browser.Stop();
    EXPECT_FALSE(watch.IsBrowserRunning());
}

TEST(BrowserWatchTest, AProcessThatHadEndedBeforeTheWatchIsNeverTheBrowser) {
    pid_t ended = 0;
    {
        SpawnedProgram gone({"/bin/true"});
        ended = gone.Pid();
        ASSERT_TRUE(gone.WaitForExit(std::chrono::seconds(10)));
    }
    EXPECT_FALSE(BrowserWatch::ForProcess(ended).IsBrowserRunning());
}

TEST(BrowserWatchTest, WithoutANumberARunningBrowserOfTheUserIsFoundByName) {
    int named[2];
    ASSERT_EQ(pipe(named), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Changes the name that the kernel reports for the child, so no real browser is needed.
        // The byte sent through the pipe tells the parent that the new name is in place.
        prctl(PR_SET_NAME, "firefox-esr");
        const char ready = 1;
        (void)!write(named[1], &ready, 1);
        pause();
        _exit(0);
    }
    char ready = 0;
    ASSERT_EQ(read(named[0], &ready, 1), 1);
    close(named[0]);
    close(named[1]);
    const bool found = BrowserWatch::AnyBrowser().IsBrowserRunning();
    // The child is ended before the result is checked, so a failure leaves no process behind.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(found);
}

TEST(BrowserWatchTest, BrowserProgramNames) {
    // Linux keeps at most 15 characters of a process name, so chromium-browser is seen as
    // chromium-browse.
    for (const char* name : {"chromium", "chromium-browse", "chrome", "firefox", "firefox-esr"}) {
        EXPECT_TRUE(IsBrowserProgramName(name)) << name;
    }
    for (const char* name : {"", "chromium-browser-x", "Firefox", "firefox ", "sleep"}) {
        EXPECT_FALSE(IsBrowserProgramName(name)) << name;
    }
}

} // namespace
