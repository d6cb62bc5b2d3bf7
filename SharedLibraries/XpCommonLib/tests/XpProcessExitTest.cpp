#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ScopedTestHome.h"
#include "XpFileProbe.h"
#include "XpMountTable_Linux.h"
#include "XpPathUtil.h"

namespace {

using Text = XpStringT<char>;

// How many rounds of lookups the library's stand-in thread has made. Never destroyed, as
// it is read while the process exits.
struct Rounds {
    std::mutex lock;
    std::condition_variable advanced;
    long count = 0;
};

Rounds& rounds() {
    static Rounds& instance = *new Rounds;
    return instance;
}

// The lookups a library thread makes on paths and volumes, on and on.
[[noreturn]] void lookUpWithoutEnd(const std::string& home) {
    const Text picture((home + "/Pictures/a.jpg").c_str());
    for (;;) {
        XpPathUtil::GetEllipsisDisplayPath(picture);
        XpPathUtil::GetVolumeRoots();
        XpFileProbe::System().IsOnNetworkVolume(picture);
        XpIsLocalFileSystemType("ext4");
        std::lock_guard<std::mutex> guard(rounds().lock);
        ++rounds().count;
        rounds().advanced.notify_all();
    }
}

// Registered before the thread makes the tables, so it runs after every exit-time
// destructor they might have: the thread then goes round twice more.
void awaitTwoMoreRounds() {
    Rounds& state = rounds();
    std::unique_lock<std::mutex> guard(state.lock);
    const long seen = state.count;
    if (!state.advanced.wait_for(guard, std::chrono::seconds(10),
                                 [&] { return state.count >= seen + 2; })) {
        std::_Exit(2);
    }
}

// A host that quits without releasing the library leaves its threads running while the
// exit handlers run; their lookups must still find the tables they read.
TEST(XpProcessExit, LookupsDuringProcessExitFindTheirTables) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ScopedTestHome home;
            std::atexit(awaitTwoMoreRounds);
            std::thread(lookUpWithoutEnd, home.Root() + "/home").detach();
            {
                std::unique_lock<std::mutex> guard(rounds().lock);
                if (!rounds().advanced.wait_for(guard, std::chrono::seconds(10),
                                                [] { return rounds().count > 0; })) {
                    std::_Exit(3);
                }
            }
            // Exiting skips the destructor that would remove it.
            std::filesystem::remove_all(home.Root());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
