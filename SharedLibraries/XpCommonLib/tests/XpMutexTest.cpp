/*
 * Checks a mutex that works between processes and is keyed by a file name, with a System V
 * semaphore set behind it. Holder starts a helper program that locks and unlocks the same key file
 * on command, so each test can set one process against the other. Further tests cover recursion
 * and waiting inside one process, removed semaphores and names that can't serve as a key.
 * Semaphore sets outlive processes, so the fixture removes its set after each test.
 */
#include "XpMutex.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "support/ThreadTestSupport.h"

extern char** environ;

namespace {

// The semaphore set of a key file, as another program would find it.
int semaphoreSetOf(const std::string& keyFile) {
    // The key comes from the file's identity, so the file must exist, and the character must be
    // the one the mutex uses or this would look for another set.
    const key_t key = ftok(keyFile.c_str(), '1');
    // Without IPC_CREAT this only finds an existing set, and a size of 0 accepts one of any size.
    // The result is -1 if there is none.
    return key == -1 ? -1 : semget(key, 0, 0);
}

// The XpMutexHolder program, driven through its standard input and output.
class Holder {
public:
    explicit Holder(const std::string& keyFile) {
        int input[2];
        int output[2];
        // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2
        // at 0 and 1 don't carry the flag and stay open.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // The argument array needs writable characters, hence the local copies.
        std::string program = XP_MUTEX_HOLDER;
        std::string argument = keyFile;
        char* argv[] = {&program[0], &argument[0], nullptr};
        const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The child's ends are closed here. While this process held the writing end of the output
        // pipe, reading could not report the end of the stream after the child's death.
        close(input[0]);
        close(output[1]);
        toChild_ = input[1];
        fromChild_ = output[0];
        if (error != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + program);
        }
    }
    ~Holder() {
        close(toChild_);
        close(fromChild_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Sends the command without waiting for its answer.
    void Send(const std::string& command) {
        const std::string line = command + "\n";
        // ASSERT_EQ returns from the function on failure, which is why this one has no result. Run
        // goes on to read an answer even then.
        ASSERT_EQ(write(toChild_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    // The next answer as a result code; 0xFFFFFFFF when none came promptly.
    XpError Answer() {
        std::string line;
        char c = 0;
        pollfd ready{fromChild_, POLLIN, 0};
        // The time limit, turned from seconds into milliseconds for poll, starts again for each
        // character. A closed pipe makes read return 0 and ends the loop as well.
        while (poll(&ready, 1, static_cast<int>(kPromptly.count() * 1000)) == 1 &&
               read(fromChild_, &c, 1) == 1) {
            if (c == '\n') {
                // Answers are hexadecimal text, one to a line.
                return static_cast<XpError>(std::stoul(line, nullptr, 16));
            }
            line.push_back(c);
        }
        return 0xFFFFFFFF;
    }
    XpError Run(const std::string& command) {
        Send(command);
        return Answer();
    }
    // Kills the process and waits until it is gone.
    void Kill() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // Keeps the destructor from signalling again: the old number may by then belong to another
        // process, and kill with -1 would address every process it may signal.
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

class XpMutexTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the key file is still there to find the set by. A
    // test that made no key file passes too, as the lookup then gives -1.
    void TearDown() override {
        // Nothing removes the set in the product; the tests leave none behind.
        const int id = semaphoreSetOf(keyFile_);
        if (id >= 0) {
            semctl(id, 0, IPC_RMID);
        }
        EXPECT_LT(semaphoreSetOf(keyFile_), 0);
    }

    TempFolder folder_;
    const std::string keyFile_ = folder_ / "VexaDownloaderDeviceConnectionMutex";
};

// The lock goes back and forth: while either side holds it, the other's try is busy, and repeated
// refusals don't disturb the holder.
TEST_F(XpMutexTest, SecondProcessIsRefusedUntilTheFirstUnlocks) {
    XpMutex mutex(keyFile_.c_str());
    Holder holder(keyFile_);
    ASSERT_EQ(mutex.TryLock(), kXpErrSuccess);
    EXPECT_EQ(holder.Run("try"), kXpErrThreadBusy);
    EXPECT_EQ(holder.Run("try"), kXpErrThreadBusy);
    ASSERT_EQ(mutex.Unlock(), kXpErrSuccess);
    EXPECT_EQ(holder.Run("try"), kXpErrSuccess);
    EXPECT_EQ(mutex.TryLock(), kXpErrThreadBusy);
    EXPECT_EQ(holder.Run("unlock"), kXpErrSuccess);
    EXPECT_EQ(mutex.TryLock(), kXpErrSuccess);
    mutex.Unlock();
}

TEST_F(XpMutexTest, WaitingLockIsGrantedWhenTheOtherProcessUnlocks) {
    XpMutex mutex(keyFile_.c_str());
    Holder holder(keyFile_);
    ASSERT_EQ(holder.Run("try"), kXpErrSuccess);
    // The lock belongs to the thread that took it, so that thread must also unlock. One promise
    // reports the result of the lock, the other keeps the thread holding it until the helper has
    // been refused.
    std::promise<XpError> locked;
    std::promise<void> release;
    auto waiting = std::async(std::launch::async, [&] {
        locked.set_value(mutex.Lock());
        release.get_future().wait();
        mutex.Unlock();
    });
    EXPECT_EQ(holder.Run("unlock"), kXpErrSuccess);
    std::future<XpError> lockResult = locked.get_future();
    ASSERT_TRUE(arrivesPromptly(lockResult));
    EXPECT_EQ(lockResult.get(), kXpErrSuccess);
    EXPECT_EQ(holder.Run("try"), kXpErrThreadBusy);
    release.set_value();
    waiting.get();
    EXPECT_EQ(holder.Run("try"), kXpErrSuccess);
}

TEST_F(XpMutexTest, HolderThatIsKilledFreesTheLock) {
    Holder holder(keyFile_);
    ASSERT_EQ(holder.Run("try"), kXpErrSuccess);
    XpMutex mutex(keyFile_.c_str());
    EXPECT_EQ(mutex.TryLock(), kXpErrThreadBusy);
    // No unlock is sent. Kill returns only after the process has ended, so the very next try has
    // to find the lock free.
    holder.Kill();
    EXPECT_EQ(mutex.TryLock(), kXpErrSuccess);
    mutex.Unlock();
}

// Two locks by the owner need two unlocks. After the first the depth falls from 2 to 1 and other
// threads are still refused; after the second it is 0 and another thread gets in.
TEST_F(XpMutexTest, OwnerLocksAgainWhileOtherThreadsAreRefused) {
    XpMutex mutex(keyFile_.c_str());
    ASSERT_EQ(mutex.TryLock(), kXpErrSuccess);
    EXPECT_EQ(mutex.TryLock(), kXpErrSuccess);
    EXPECT_EQ(onOtherThread([&] { return mutex.TryLock(); }), kXpErrThreadBusy);
    EXPECT_EQ(onOtherThread([&] { return mutex.Unlock(); }), kXpErrSuccess)
        << "a stranger's unlock changes nothing";
    mutex.Unlock();
    EXPECT_EQ(onOtherThread([&] { return mutex.TryLock(); }), kXpErrThreadBusy);
    mutex.Unlock();
    EXPECT_EQ(onOtherThread([&] {
                  const XpError result = mutex.TryLock();
                  // Must happen on this thread, as an unlock from the main thread would not count.
                  mutex.Unlock();
                  return result;
              }),
              kXpErrSuccess);
}

TEST_F(XpMutexTest, ThreadWaitingInTheProcessGetsTheLockAtTheOwnersUnlock) {
    XpMutex mutex(keyFile_.c_str());
    ASSERT_EQ(mutex.Lock(), kXpErrSuccess);
    auto waiting = std::async(std::launch::async, [&] {
        const XpError result = mutex.Lock();
        mutex.Unlock();
        return result;
    });
    mutex.Unlock();
    ASSERT_TRUE(arrivesPromptly(waiting));
    EXPECT_EQ(waiting.get(), kXpErrSuccess);
}

// Recursion belongs to the object, not to the thread: a second object on the same file is refused
// even on the owner's thread.
TEST_F(XpMutexTest, SecondObjectInTheSameProcessIsRefusedToo) {
    XpMutex first(keyFile_.c_str());
    XpMutex second(keyFile_.c_str());
    ASSERT_EQ(first.TryLock(), kXpErrSuccess);
    EXPECT_EQ(second.TryLock(), kXpErrThreadBusy);
    first.Unlock();
    EXPECT_EQ(second.TryLock(), kXpErrSuccess);
    second.Unlock();
}

TEST_F(XpMutexTest, OnlyATryOrAnEndlessWaitIsAccepted) {
    XpMutex mutex(keyFile_.c_str());
    EXPECT_EQ(mutex.Lock(5), kXpErrThreadInvalidArgument);
    EXPECT_EQ(mutex.Lock(1), kXpErrThreadInvalidArgument);
    EXPECT_EQ(mutex.TryLock(), kXpErrSuccess) << "a refused time-out changes nothing";
    mutex.Unlock();
}

TEST_F(XpMutexTest, RemovingTheSemaphoreTakesItOutOfTheSystem) {
    XpMutex mutex(keyFile_.c_str());
    ASSERT_EQ(mutex.TryLock(), kXpErrSuccess);
    mutex.Unlock();
    ASSERT_NE(semaphoreSetOf(keyFile_), -1);
    EXPECT_EQ(mutex.RemoveSemaphore(), kXpErrSuccess);
    EXPECT_EQ(semaphoreSetOf(keyFile_), -1);
    // A mutex whose set is gone reports that and doesn't create a new one.
    EXPECT_EQ(mutex.TryLock(), kXpErrThreadSemaphoreMissing);
    EXPECT_EQ(mutex.RemoveSemaphore(), kXpErrThreadFailed) << "already gone";
}

TEST_F(XpMutexTest, RemovedSemaphoreIsReportedMissing) {
    XpMutex mutex(keyFile_.c_str());
    // Removes the set behind the mutex's back. The constructor alone is expected to have created
    // it, as nothing has been locked yet.
    ASSERT_EQ(semctl(semaphoreSetOf(keyFile_), 0, IPC_RMID), 0);
    EXPECT_EQ(mutex.TryLock(), kXpErrThreadSemaphoreMissing);
    EXPECT_EQ(mutex.TryLock(), kXpErrThreadSemaphoreMissing)
        << "the failed lock left no recursion behind";
    // Had the failed tries left this thread as owner, the other one would be told busy instead of
    // missing.
    EXPECT_EQ(onOtherThread([&] { return mutex.TryLock(); }), kXpErrThreadSemaphoreMissing);
}

TEST_F(XpMutexTest, MissingKeyFileIsCreatedForOwnerWritingOnly) {
    // With an empty mask the mode checked below is the one asked for at creation, not one the
    // environment narrowed. The mask is process-wide, so it is restored at once.
    const mode_t previous = umask(0);
    XpMutex mutex(keyFile_.c_str());
    umask(previous);
    struct stat status {};
    ASSERT_EQ(lstat(keyFile_.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(status.st_size, 0);
    EXPECT_EQ(mutex.TryLock(), kXpErrSuccess);
    mutex.Unlock();
}

TEST_F(XpMutexTest, FolderNameKeysTheLock) {
    XpMutex mutex(folder_.Path().c_str());
    Holder holder(folder_.Path());
    ASSERT_EQ(mutex.TryLock(), kXpErrSuccess);
    EXPECT_EQ(holder.Run("try"), kXpErrThreadBusy);
    mutex.Unlock();
    // TearDown only looks for the set of keyFile_, so the folder's own set is removed here, while
    // the folder still exists to give the key.
    const int id = semaphoreSetOf(folder_.Path());
    ASSERT_GE(id, 0);
    semctl(id, 0, IPC_RMID);
}

TEST_F(XpMutexTest, NameThatCannotKeyALockNeverBlocksNorStaysBusy) {
    const std::string target = folder_ / "target";
    std::ofstream(target) << "kept";
    const std::string link = folder_ / "link";
    std::filesystem::create_symlink(target, link);
    const std::string dangling = folder_ / "dangling";
    std::filesystem::create_symlink(folder_ / "nowhere", dangling);
    // Opening a FIFO can block until the other end is opened, so a mutex that simply opened its
    // key file could hang here.
    const std::string fifo = folder_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    for (const std::string& name :
         {link, dangling, fifo, folder_ / "missing/name", std::string()}) {
        SCOPED_TRACE(name);
        XpMutex mutex(name.c_str());
        EXPECT_EQ(mutex.TryLock(), kXpErrThreadSemaphoreMissing);
        // Even the endless wait has to return at once, since no other process could ever release
        // such a lock.
        EXPECT_EQ(mutex.Lock(), kXpErrThreadSemaphoreMissing);
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "nowhere"))
        << "a dangling link is not followed to create its target";
    // The target does exist and would give a key, so this shows that the link was not followed.
    EXPECT_LT(semaphoreSetOf(target), 0) << "the link's target keys no semaphore";
}

} // namespace
