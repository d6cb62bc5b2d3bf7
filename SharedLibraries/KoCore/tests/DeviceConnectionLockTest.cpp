#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "KoConfiguration.h"
#include "KoCoreControllerEvent.h"
#include "KoSingleton.h"
#include "MtpRequestTypes.h"
#include "XpMutex.h"
#include "support/RunningSequence.h"

namespace {

using namespace KoCoreControllerEvent;

// The product's own lock, which other processes on this machine may use at the same time:
// a test that needs to be its holder first checks that it was.
std::string lockName() {
    return std::string(KoSingleton<KoConfiguration>::GetInstance()
                           ->GetDeviceConnectionForVexaDownloaderMutexName()
                           .GetAnsiString());
}

bool gotTheLock(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (line.find("@   INFO@ Core : Got device connection mutex") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A second holder in this process names the same semaphore while the key file is the one
// the sequence keyed it by; one try tells whether the sequence still holds it.
bool heldBySomeoneElse(XpMutex& probe) {
    const XpError tried = probe.Lock(0);
    if (tried == kXpErrSuccess) {
        probe.Unlock();
    }
    return tried == kXpErrThreadBusy;
}

// Every process's Idling deletes the key file and every condition checking makes a new one,
// so the probe is opened at once, in the device-list download that follows the taking.
class LockProbe {
public:
    explicit LockProbe(RecordingCoreCallback& host) {
        host.RunInNextDownload([this, &host] {
            host.RunInNextDownload([this] {
                probe_.reset(new XpMutex(XpStringT<char>(lockName().c_str())));
                heldAtEntry_ = heldBySomeoneElse(*probe_);
            });
        });
    }

    // False when another process held the lock first or replaced its key file.
    bool HeldAtEntry(CapturedLog& log) { return heldAtEntry_ && gotTheLock(log.Lines()); }
    bool HeldNow() { return heldBySomeoneElse(*probe_); }

private:
    std::unique_ptr<XpMutex> probe_;
    bool heldAtEntry_ = false;
};

// Which file is at the path: a file made again may reuse the inode, never the change time.
struct FileIdentity {
    ino_t inode;
    long long changed;
    bool operator==(const FileIdentity& other) const {
        return inode == other.inode && changed == other.changed;
    }
};

FileIdentity identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return FileIdentity{0, 0};
    }
    return FileIdentity{status.st_ino,
                        static_cast<long long>(status.st_ctim.tv_sec) * 1000000000LL +
                            status.st_ctim.tv_nsec};
}

// Another process may make a new key file at any time; only the one found here must go.
TEST(DeviceConnectionLockTest, TheFirstEntryIntoIdlingDeletesAKeyFileLeftBehind) {
    if (!std::filesystem::exists(lockName())) {
        std::FILE* leftover = std::fopen(lockName().c_str(), "w");
        ASSERT_NE(nullptr, leftover);
        std::fclose(leftover);
    }
    const FileIdentity leftover = identityOf(lockName());
    if (leftover.inode == 0) {
        GTEST_SKIP() << "another process deleted the key file first";
    }

    RunningSequence sequence;
    ASSERT_TRUE(sequence.Settle());

    EXPECT_FALSE(leftover == identityOf(lockName()));
}

TEST(DeviceConnectionLockTest, ConditionCheckingTakesTheLock) {
    CapturedLog log;
    RunningSequence sequence;
    LockProbe probe(sequence.host);
    sequence.cameras.Script().Hold(MTP_REQUEST_COUNT_DEVICE);
    ASSERT_TRUE(sequence.Start());
    if (!probe.HeldAtEntry(log)) {
        GTEST_SKIP() << "another process holds the device connection lock";
    }

    EXPECT_TRUE(probe.HeldNow()) << "still held while the camera is counted";
}

struct WayOutCase {
    const char* name;
    std::function<KoMessage*()> event;
};

// The lock is held from condition checking until the mode switch is left, whichever way.
TEST(DeviceConnectionLockTest, LeavingTheModeSwitchGivesTheLockBackOnEveryWayOut) {
    const WayOutCase cases[] = {
        {"switched", [] { return new NotifyModeSwitched(makeNoArg()); }},
        {"switched, result 0", [] { return new NotifyModeSwitched(makeAnArg<ResultArgument>(0)); }},
        {"switch failed", [] { return new NotifyModeSwitched(makeAnArg<ResultArgument>(0xC10D)); }},
        {"cancelled", [] { return new RequestCancel(makeNoArg()); }},
    };
    for (const WayOutCase& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        RunningSequence sequence;
        LockProbe probe(sequence.host);
        sequence.cameras.Script().Hold(MTP_REQUEST_EXEC_SWITCH);
        sequence.cameras.Script().Hold(MTP_REQUEST_OPEN_DEVICE);
        ASSERT_TRUE(sequence.Start());
        if (!probe.HeldAtEntry(log)) {
            GTEST_SKIP() << "another process holds the device connection lock";
        }
        ASSERT_TRUE(probe.HeldNow()) << "held while the camera switches";

        ASSERT_TRUE(sequence.Post(c.event()));

        EXPECT_FALSE(probe.HeldNow());
    }
}

// A machine that fails beyond its own error path is made anew; the old one's lock must
// not stay taken for the rest of the process.
TEST(DeviceConnectionLockTest, AMachineStartedAgainAfterAnExceptionGivesTheLockBack) {
    CapturedLog log;
    RunningSequence sequence;
    LockProbe probe(sequence.host);
    sequence.cameras.Script().Hold(MTP_REQUEST_COUNT_DEVICE);
    ASSERT_TRUE(sequence.Start());
    if (!probe.HeldAtEntry(log)) {
        GTEST_SKIP() << "another process holds the device connection lock";
    }
    sequence.host.ThrowOnNextErrorReport();

    ASSERT_TRUE(sequence.Post(new NotifyDeviceCount(makeAnArg<ResultArgument>(0xC401))));

    ASSERT_EQ(1u, sequence.host.Errors().size()) << "the report that threw";
    EXPECT_FALSE(probe.HeldNow());
}

} // namespace
