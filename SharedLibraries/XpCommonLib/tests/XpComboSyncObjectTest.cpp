/*
 * Checks how XpManualEvent and XpSemaphore behave when polled, when waited on with a time-out, and
 * when threads race. Waiting threads are started with std::async and hand their result code back
 * through a future, so the checks run on the test's own thread. An event stays set for all waiters
 * until it is reset, while a semaphore's count is used up by a successful Lock. A wait that gets
 * nothing reports kXpErrThreadBusy.
 */
#include "XpThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <vector>

#include "support/ThreadTestSupport.h"

namespace {

TEST(XpManualEventTest, StaysSetUntilReset) {
    XpManualEvent event(false);
    EXPECT_EQ(event.Lock(0), kXpErrThreadBusy);
    EXPECT_EQ(event.SetOk(true), kXpErrSuccess);
    // Repeated waits of all three kinds succeed because a wait does not use up the set state; an
    // event that reset itself would fail on the second call.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(event.Lock(0), kXpErrSuccess);
        EXPECT_EQ(event.Lock(), kXpErrSuccess);
        EXPECT_EQ(event.TryLock(), kXpErrSuccess);
    }
    EXPECT_EQ(event.SetOk(false), kXpErrSuccess);
    EXPECT_EQ(event.TryLock(), kXpErrThreadBusy);
}

TEST(XpManualEventTest, CreatedSetAndUnlockSets) {
    XpManualEvent set(true);
    EXPECT_EQ(set.TryLock(), kXpErrSuccess);
    XpManualEvent reset(false);
    EXPECT_EQ(reset.Unlock(), kXpErrSuccess);
    EXPECT_EQ(reset.TryLock(), kXpErrSuccess);
}

TEST(XpManualEventTest, TimedWaitOnAResetEventGivesBusy) {
    XpManualEvent event(false);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(event.Lock(1), kXpErrThreadBusy);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPromptly);
}

// It does not matter whether a waiter is already blocked or arrives after SetOk: the event stays
// set, so both get through.
TEST(XpManualEventTest, SettingReleasesEveryWaiter) {
    XpManualEvent event(false);
    std::vector<std::future<XpError>> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.push_back(
            std::async(std::launch::async, [&] { return event.Lock(kXpWaitForever); }));
    }
    event.SetOk(true);
    for (auto& waiter : waiters) {
        // Checked before get(), which would block on a waiter that was never released.
        ASSERT_TRUE(arrivesPromptly(waiter));
        EXPECT_EQ(waiter.get(), kXpErrSuccess);
    }
}

// A set that races with a waiter entering its wait must never be missed.
TEST(XpManualEventTest, SetRacingWithAWaitIsNeverLost) {
    // Nothing orders the two threads, so over many rounds the set lands before, during and after
    // the waiter's entry. The time-out turns a lost wake-up into a busy result instead of a hang.
    for (int round = 0; round < 2000; ++round) {
        XpManualEvent event(false);
        auto waiter = std::async(std::launch::async, [&] { return event.Lock(10); });
        event.SetOk(true);
        ASSERT_EQ(waiter.get(), kXpErrSuccess) << "round " << round;
    }
}

// takes is the smaller of initial + unlocks and maximum; for example 0 + 3 unlocks with maximum 2
// leaves 2.
struct SemaphoreCase {
    unsigned int initial;
    unsigned int maximum;
    int unlocks;
    int takes; // how many Lock(0) succeed afterwards
};

// Lets the test framework print a failing parameter in readable form.
std::ostream& operator<<(std::ostream& out, const SemaphoreCase& c) {
    return out << "count " << c.initial << ", maximum " << c.maximum << ", " << c.unlocks
               << " unlocks";
}

class XpSemaphoreCountTest : public ::testing::TestWithParam<SemaphoreCase> {};

TEST_P(XpSemaphoreCountTest, CountsUpToTheMaximum) {
    const SemaphoreCase& c = GetParam();
    XpSemaphore semaphore(c.initial, c.maximum);
    for (int i = 0; i < c.unlocks; ++i) {
        // Unlock reports success even when the count is already at its maximum and stays there.
        EXPECT_EQ(semaphore.Unlock(), kXpErrSuccess);
    }
    for (int i = 0; i < c.takes; ++i) {
        EXPECT_EQ(semaphore.Lock(0), kXpErrSuccess) << "take " << i;
    }
    // One more take must fail, which proves the count was exactly c.takes and not larger.
    EXPECT_EQ(semaphore.Lock(0), kXpErrThreadBusy);
}

INSTANTIATE_TEST_SUITE_P(Cases, XpSemaphoreCountTest,
                         ::testing::Values(SemaphoreCase{0, 2, 3, 2}, // capped at 2
                                           SemaphoreCase{0, kXpSemaphoreNoMaximum, 3, 3}, // no cap
                                           SemaphoreCase{2, 5, 0, 2},   // initial count
                                           SemaphoreCase{1, 1, 4, 1},   // full from the start
                                           SemaphoreCase{0, 0, 2, 0})); // maximum 0

TEST(XpSemaphoreTest, UnlockWakesABlockedTaker) {
    XpSemaphore semaphore(0, kXpSemaphoreNoMaximum);
    auto taker = std::async(std::launch::async, [&] { return semaphore.Lock(kXpWaitForever); });
    semaphore.Unlock();
    ASSERT_TRUE(arrivesPromptly(taker));
    EXPECT_EQ(taker.get(), kXpErrSuccess);
    EXPECT_EQ(semaphore.TryLock(), kXpErrThreadBusy) << "the count was taken";
}

// Two threads hand one count back and forth; a lost wake-up stalls a round until its
// time-out.
TEST(XpSemaphoreTest, PingPongLosesNoWakeUp) {
    XpSemaphore ping(0, 1);
    XpSemaphore pong(0, 1);
    constexpr int kRounds = 5000;
    // On a time-out the partner returns the round it stopped in. Its future is declared after the
    // semaphores, so if the test returns early, the future waits for the thread before they are
    // destroyed.
    auto partner = std::async(std::launch::async, [&] {
        for (int i = 0; i < kRounds; ++i) {
            if (ping.Lock(10) != kXpErrSuccess) {
                return i;
            }
            pong.Unlock();
        }
        return kRounds;
    });
    for (int i = 0; i < kRounds; ++i) {
        ping.Unlock();
        ASSERT_EQ(pong.Lock(10), kXpErrSuccess) << "round " << i;
    }
    EXPECT_EQ(partner.get(), kRounds);
}

} // namespace
