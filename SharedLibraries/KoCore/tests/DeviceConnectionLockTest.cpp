#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KoConfiguration.h"
#include "KoCoreControllerEvent.h"
#include "KoSingleton.h"
#include "MtpRequestTypes.h"
#include "XpMutex.h"
#include "support/CapturedLog.h"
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

// A second holder in this process, opened while the key file exists, names the same
// semaphore; one try tells whether the sequence still holds it.
bool heldBySomeoneElse(XpMutex& probe) {
    const XpError tried = probe.Lock(0);
    if (tried == kXpErrSuccess) {
        probe.Unlock();
    }
    return tried == kXpErrThreadBusy;
}

// Starts a sequence that waits in the state the script leaves it in, holding the lock.
// False when another process held the lock first.
bool startHoldingTheLock(RunningSequence& sequence, CapturedLog& log) {
    EXPECT_TRUE(sequence.Start());
    return gotTheLock(log.Lines());
}

TEST(DeviceConnectionLockTest, TheFirstEntryIntoIdlingDeletesAKeyFileLeftBehind) {
    if (!std::filesystem::exists(lockName())) {
        std::FILE* leftover = std::fopen(lockName().c_str(), "w");
        ASSERT_NE(nullptr, leftover);
        std::fclose(leftover);
    }

    RunningSequence sequence;
    ASSERT_TRUE(sequence.Settle());

    EXPECT_FALSE(std::filesystem::exists(lockName()));
}

TEST(DeviceConnectionLockTest, ConditionCheckingMakesTheKeyFileAndTakesTheLock) {
    CapturedLog log;
    RunningSequence sequence;
    sequence.cameras.Script().Hold(MTP_REQUEST_COUNT_DEVICE);
    if (!startHoldingTheLock(sequence, log)) {
        GTEST_SKIP() << "another process holds the device connection lock";
    }

    EXPECT_TRUE(std::filesystem::exists(lockName()));
    XpMutex probe{XpStringT<char>(lockName().c_str())};
    EXPECT_TRUE(heldBySomeoneElse(probe));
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
        sequence.cameras.Script().Hold(MTP_REQUEST_EXEC_SWITCH);
        sequence.cameras.Script().Hold(MTP_REQUEST_OPEN_DEVICE);
        if (!startHoldingTheLock(sequence, log)) {
            GTEST_SKIP() << "another process holds the device connection lock";
        }
        XpMutex probe{XpStringT<char>(lockName().c_str())};
        ASSERT_TRUE(heldBySomeoneElse(probe)) << "held while the camera switches";

        ASSERT_TRUE(sequence.Post(c.event()));

        EXPECT_FALSE(heldBySomeoneElse(probe));
    }
}

// A machine that fails beyond its own error path is made anew; the old one's lock must
// not stay taken for the rest of the process.
TEST(DeviceConnectionLockTest, AMachineStartedAgainAfterAnExceptionGivesTheLockBack) {
    CapturedLog log;
    RunningSequence sequence;
    sequence.cameras.Script().Hold(MTP_REQUEST_COUNT_DEVICE);
    if (!startHoldingTheLock(sequence, log)) {
        GTEST_SKIP() << "another process holds the device connection lock";
    }
    XpMutex probe{XpStringT<char>(lockName().c_str())};
    ASSERT_TRUE(heldBySomeoneElse(probe));
    sequence.host.ThrowOnNextErrorReport();

    ASSERT_TRUE(sequence.Post(new NotifyDeviceCount(makeAnArg<ResultArgument>(0xC401))));

    ASSERT_EQ(1u, sequence.host.Errors().size()) << "the report that threw";
    EXPECT_FALSE(heldBySomeoneElse(probe));
}

} // namespace
