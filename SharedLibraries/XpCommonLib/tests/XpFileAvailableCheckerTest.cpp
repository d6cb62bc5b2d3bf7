/*
 * Tests that XpFileAvailableChecker can say whether a folder or file is reachable without being
 * held up by a network volume that hangs. HangingProbe stands between the checker and the file
 * system: it reports remote_ as a network volume and holds up tests of chosen paths until they are
 * released. Remote tests run on other threads, so the probe's records share one mutex and one
 * condition variable. A typical test hangs a path, expects the check to give up, looks at the call
 * counts and releases the path before the checker is destroyed, because destruction waits for
 * hanging tests.
 */
#include "XpFileAvailableChecker.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "support/ThreadTestSupport.h"

namespace {

// The system's probe, except that a chosen folder counts as a network volume and that
// tests of chosen paths hang until they are released (or, so that a faulty checker fails
// instead of hanging the suite, until kPromptly has passed).
class HangingProbe : public XpFileProbe {
public:
    explicit HangingProbe(std::string remoteRoot) : remoteRoot_(std::move(remoteRoot)) {}

    bool IsOnNetworkVolume(const XpStringT<char>& path) override {
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the path begins with remoteRoot_.
        return std::string(path.GetBuffer()).rfind(remoteRoot_, 0) == 0 ||
               XpFileProbe::IsOnNetworkVolume(path);
    }
    bool IsDirAvailable(const XpStringT<char>& path) override {
        return probe(path, [&] { return XpFileProbe::IsDirAvailable(path); });
    }
    bool IsFileAvailable(const XpStringT<char>& path) override {
        return probe(path, [&] { return XpFileProbe::IsFileAvailable(path); });
    }
    bool IsFileAvailableNoExt(const XpStringT<char>& path) override {
        return probe(path, [&] { return XpFileProbe::IsFileAvailableNoExt(path); });
    }

    void Hang(const std::string& path) {
        std::lock_guard<std::mutex> guard(mutex_);
        hanging_.insert(path);
    }
    void Release(const std::string& path) {
        std::lock_guard<std::mutex> guard(mutex_);
        hanging_.erase(path);
        // Tests of different paths wait on the same condition variable, so all are woken; waking
        // just one could reach a thread whose own path still hangs.
        changed_.notify_all();
    }
    // Runs on the thread that tests the path, as soon as its test begins.
    void OnStart(const std::string& path, std::function<void()> action) {
        std::lock_guard<std::mutex> guard(mutex_);
        onStart_[path] = std::move(action);
    }
    int Calls(const std::string& path) {
        std::lock_guard<std::mutex> guard(mutex_);
        // A path that was never tested gives 0, which is how the tests prove that a check was
        // answered without probing.
        return calls_[path];
    }
    std::thread::id LastThread(const std::string& path) {
        std::lock_guard<std::mutex> guard(mutex_);
        // A path that was never tested gives a default id, which equals that of no running thread.
        return threads_[path];
    }
    // Whether the thread that last tested the path has ended.
    bool Ended(const std::string& path) {
        std::lock_guard<std::mutex> guard(mutex_);
        return ended_.count(path) != 0;
    }
    bool WaitUntilEnded(const std::string& path) {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, kPromptly, [&] { return ended_.count(path) != 0; });
    }

private:
    // Reports the end of the thread that ran a test.
    struct ThreadEnd {
        HangingProbe* probe = nullptr;
        std::string path;
        // As a thread_local object it is destroyed when its thread exits, after the test has
        // returned its answer and before a join on that thread returns. The probe must therefore
        // outlive the threads that test through it.
        ~ThreadEnd() {
            if (probe != nullptr) {
                std::lock_guard<std::mutex> guard(probe->mutex_);
                probe->ended_.insert(path);
                probe->changed_.notify_all();
            }
        }
    };

    template <class Test>
    bool probe(const XpStringT<char>& xpPath, Test test) {
        const std::string path = xpPath.GetBuffer();
        std::function<void()> onStart;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++calls_[path];
            threads_[path] = std::this_thread::get_id();
            // A new test of the path cancels the end recorded for an earlier one, so Ended and
            // WaitUntilEnded speak of the latest test.
            ended_.erase(path);
            // The action is copied here and run after the lock is gone, because it may call
            // Release, which locks the same mutex; calling it under the lock would deadlock.
            onStart = onStart_[path];
        }
        // The thread that built the probe is left out: its thread_local would be destroyed at that
        // thread's exit, when the probe it points to no longer exists.
        if (std::this_thread::get_id() != mainThread_) {
            static thread_local ThreadEnd end;
            end.probe = this;
            end.path = path;
        }
        if (onStart) {
            onStart();
        }
        {
            std::unique_lock<std::mutex> guard(mutex_);
            // Returns at once if the path is not hanging. The result is ignored on purpose:
            // released or timed out, the real test runs next and gives the answer.
            changed_.wait_for(guard, kPromptly, [&] { return hanging_.count(path) == 0; });
        }
        return test();
    }

    const std::string remoteRoot_;
    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> hanging_;
    std::set<std::string> ended_;
    std::map<std::string, std::function<void()>> onStart_;
    std::map<std::string, int> calls_;
    std::map<std::string, std::thread::id> threads_;
};

class XpFileAvailableCheckerTest : public ::testing::Test {
protected:
    XpFileAvailableCheckerTest() : share_(remote_ / "Share"), file_(share_ + "/file.txt") {
        std::filesystem::create_directory(share_);
        std::ofstream(file_) << "x";
    }

    // Members are built in this order and destroyed in reverse: probe_ and share_ need remote_,
    // and file_ needs share_, so moving a line up or down can use a member before it exists.
    TempFolder local_;
    TempFolder remote_;
    HangingProbe probe_{remote_.Path().string()};
    const std::string share_;
    const std::string file_;
};

TEST_F(XpFileAvailableCheckerTest, LocalPathIsTestedOnTheCallingThread) {
    const std::string folder = local_.Path().string();
    const std::string file = local_ / "file.txt";
    std::ofstream(file) << "x";
    XpFileAvailableChecker checker(true, probe_);

    // A timeout of 0 would make a check on another thread give up almost at once; here it changes
    // nothing, since the calling thread does the work itself.
    EXPECT_TRUE(checker.IsDirAvailableWithTimeOut(folder.c_str(), 0));
    EXPECT_TRUE(checker.IsFileAvailableWithTimeOut(file.c_str(), 0));
    EXPECT_FALSE(checker.IsFileAvailableWithTimeOut(folder.c_str(), 0));
    EXPECT_FALSE(checker.IsDirAvailableWithTimeOut((local_ / "missing").c_str(), 0));
    EXPECT_EQ(probe_.LastThread(folder), std::this_thread::get_id());
    EXPECT_EQ(probe_.LastThread(file), std::this_thread::get_id());
}

TEST_F(XpFileAvailableCheckerTest, RemotePathIsTestedOnAThreadOfItsOwn) {
    XpFileAvailableChecker checker(true, probe_);
    EXPECT_TRUE(checker.IsDirAvailableWithTimeOut(share_.c_str(), 10));
    EXPECT_TRUE(checker.IsFileAvailableWithTimeOut(file_.c_str(), 10));
    EXPECT_FALSE(checker.IsFileAvailableWithTimeOut((share_ + "/missing.txt").c_str(), 10));
    EXPECT_NE(probe_.LastThread(share_), std::this_thread::get_id());
    EXPECT_NE(probe_.LastThread(file_), std::this_thread::get_id());
    EXPECT_TRUE(probe_.Ended(share_)) << "an answered test's thread is joined";
}

TEST_F(XpFileAvailableCheckerTest, HungFolderTestGivesUpAndIsRemembered) {
    XpFileAvailableChecker checker(true, probe_);
    probe_.Hang(share_);
    EXPECT_FALSE(checker.IsDirAvailableWithTimeOut(share_.c_str(), 1));
    // The check may give up before its thread has reached the probe, so the call count is waited
    // for and not read once.
    ASSERT_TRUE(eventually([&] { return probe_.Calls(share_) == 1; }));

    // A path below the remembered folder is refused untested: its count stays 0, and that of the
    // folder stays 1.
    const std::string inside = share_ + "/sub/file.txt";
    EXPECT_FALSE(checker.IsDirAvailableWithTimeOut(inside.c_str(), 10));
    EXPECT_FALSE(checker.IsDirAvailableWithTimeOut(share_.c_str(), 10));
    EXPECT_EQ(probe_.Calls(inside), 0);
    EXPECT_EQ(probe_.Calls(share_), 1);
    EXPECT_TRUE(checker.IsFileAvailableWithTimeOut(file_.c_str(), 10))
        << "the file tests keep their own cache";

    // Both steps are needed before the next check: with the cache kept, the folder would be
    // refused untested, and without the release the new test would hang again.
    checker.ClearDirCache();
    probe_.Release(share_);
    EXPECT_TRUE(checker.IsDirAvailableWithTimeOut(share_.c_str(), 10));
    EXPECT_EQ(probe_.Calls(share_), 2);
}

TEST_F(XpFileAvailableCheckerTest, HungFileTestRemembersItsFolderForFileTestsOnly) {
    XpFileAvailableChecker checker(true, probe_);
    probe_.Hang(file_);
    EXPECT_FALSE(checker.IsFileAvailableWithTimeOut(file_.c_str(), 1));

    // This file does not exist, so a false answer alone proves nothing; the call count of 0 shows
    // that the remembered parent folder decided it. The check without extension uses the same
    // memory.
    const std::string other = share_ + "/other.txt";
    EXPECT_FALSE(checker.IsFileAvailableWithTimeOut(other.c_str(), 10));
    EXPECT_FALSE(checker.IsFileAvailableNoExtWithTimeOut(other.c_str(), 10));
    EXPECT_EQ(probe_.Calls(other), 0);
    EXPECT_TRUE(checker.IsDirAvailableWithTimeOut(share_.c_str(), 10));

    checker.ClearFileParentDirCache();
    probe_.Release(file_);
    EXPECT_TRUE(checker.IsFileAvailableNoExtWithTimeOut(file_.c_str(), 10));
}

TEST_F(XpFileAvailableCheckerTest, WithoutCacheEveryCheckTestsAgain) {
    XpFileAvailableChecker checker(false, probe_);
    probe_.Hang(share_);
    EXPECT_FALSE(checker.IsDirAvailableWithTimeOut(share_.c_str(), 0));
    EXPECT_FALSE(checker.IsDirAvailableWithTimeOut(share_.c_str(), 0));
    // Both checks give up at once, and each starts a test of its own, so the count reaches 2 when
    // the second thread gets going.
    EXPECT_TRUE(eventually([&] { return probe_.Calls(share_) == 2; }));
    probe_.Release(share_);
}

TEST_F(XpFileAvailableCheckerTest, LateAnswerNeverBecomesTheNextChecksResult) {
    const std::string first = share_;
    const std::string second = remote_ / "Second";
    const std::string third = remote_ / "Third";
    const std::string fourth = remote_ / "Fourth";
    for (const std::string& folder : {second, third, fourth}) {
        std::filesystem::create_directory(folder);
    }
    XpFileAvailableChecker checker(false, probe_);

    // The first folder answers (true) only after its check has given up.
    probe_.Hang(first);
    EXPECT_FALSE(checker.IsDirAvailableWithTimeOut(first.c_str(), 1));
    probe_.Release(first);
    // The late answer must have been delivered before the next check starts, or a leftover true
    // could not be caught. The second folder hangs, so true there could come only from the first.
    ASSERT_TRUE(probe_.WaitUntilEnded(first));
    probe_.Hang(second);
    EXPECT_FALSE(checker.IsDirAvailableWithTimeOut(second.c_str(), 1));
    probe_.Release(second);

    // The third folder's answer (true) arrives while the fourth's check waits.
    probe_.Hang(third);
    EXPECT_FALSE(checker.IsDirAvailableWithTimeOut(third.c_str(), 1));
    probe_.Hang(fourth);
    // The release runs on the thread that tests the fourth folder, so the third's answer arrives
    // while the fourth's check is already waiting. The longer timeout of 2 leaves room for it to
    // arrive and be ignored.
    probe_.OnStart(fourth, [&] { probe_.Release(third); });
    EXPECT_FALSE(checker.IsDirAvailableWithTimeOut(fourth.c_str(), 2));
    probe_.Release(fourth);
}

TEST_F(XpFileAvailableCheckerTest, DestructionWaitsForHangingTests) {
    // Declared outside the block so that it can be joined after the checker is gone. Joining
    // inside would release the path before destruction begins, and the wait would not be tested.
    std::thread releaser;
    {
        XpFileAvailableChecker checker(true, probe_);
        probe_.Hang(share_);
        EXPECT_FALSE(checker.IsDirAvailableWithTimeOut(share_.c_str(), 0));
        releaser = std::thread([&] { probe_.Release(share_); });
    }
    // Read without waiting: the checker's destructor must already have seen the testing thread
    // end.
    EXPECT_TRUE(probe_.Ended(share_));
    releaser.join();
}

} // namespace
