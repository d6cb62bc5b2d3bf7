/*
 * Checks waits on several synchronisation objects at once: XpMultiLockOne takes one object,
 * XpMultiLockAll takes them all. The constructor does the whole wait, and the finished object
 * reports the error and the indices taken. A separate semaphore, wakeUp, is handed to each wait so
 * that signals from the objects can rouse the waiting thread. Some tests run the wait on a second
 * thread and signal from the first, with time limits that turn a hang into a failure where they
 * can.
 */
#include "XpMultiWaiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <vector>

#include "support/ThreadTestSupport.h"

namespace {

// The worker loops' wait: a stop event at index 0, a message event at index 1.
struct StopAndMessages {
    XpManualEvent stop{false};
    XpManualEvent messages{false};
    // Starts at zero and has to outlive the wait that uses it. A unit left here after a wait would
    // mean that an object still signals it.
    XpSemaphore wakeUp{0, kXpSemaphoreNoMaximum};
};

struct ReadyCase {
    bool stopSet;
    bool messagesSet;
    std::int32_t index;
    XpError error;
};

// Lets GoogleTest print a failing case in words instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const ReadyCase& c) {
    return out << "stop " << (c.stopSet ? "set" : "reset") << ", messages "
               << (c.messagesSet ? "set" : "reset");
}

class XpMultiLockOneReadyTest : public ::testing::TestWithParam<ReadyCase> {};

TEST_P(XpMultiLockOneReadyTest, LowestReadyIndexWins) {
    const ReadyCase& c = GetParam();
    StopAndMessages objects;
    objects.stop.SetOk(c.stopSet);
    objects.messages.SetOk(c.messagesSet);
    // Time-out 0 makes this a single try: with neither event set it ends at once as busy, with
    // index -1.
    XpMultiLockOne wait(false, &objects.stop, &objects.messages, objects.wakeUp, 0);
    EXPECT_EQ(wait.GetLockedIndex(), c.index);
    EXPECT_EQ(wait.GetError(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, XpMultiLockOneReadyTest,
                         ::testing::Values(ReadyCase{true, true, 0, kXpErrSuccess},
                                           ReadyCase{true, false, 0, kXpErrSuccess},
                                           ReadyCase{false, true, 1, kXpErrSuccess},
                                           ReadyCase{false, false, -1, kXpErrThreadBusy}));

TEST(XpMultiLockOneTest, TimesOutWithNothingTaken) {
    StopAndMessages objects;
    const auto started = std::chrono::steady_clock::now();
    XpMultiLockOne wait(false, &objects.stop, &objects.messages, objects.wakeUp, 1);
    // Only an upper bound is checked, so a slow machine has room and an endless wait can't pass.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPromptly);
    EXPECT_EQ(wait.GetError(), kXpErrThreadBusy);
    EXPECT_EQ(wait.GetLockedIndex(), -1);
}

TEST(XpMultiLockOneTest, ListOfObjectsIsTriedInOrder) {
    XpSemaphore first(0, kXpSemaphoreNoMaximum);
    XpSemaphore second(1, kXpSemaphoreNoMaximum);
    XpSemaphore third(1, kXpSemaphoreNoMaximum);
    XpSemaphore wakeUp(0, kXpSemaphoreNoMaximum);
    // The first semaphore has no count, so the second is taken, index 1, and its count falls from
    // 1 to 0. The third keeps its 1, which the last TryLock proves by taking it.
    XpMultiLockOne wait(false, {&first, &second, &third}, wakeUp, 0);
    EXPECT_EQ(wait.GetLockedIndex(), 1);
    EXPECT_EQ(second.TryLock(), kXpErrThreadBusy) << "the count was taken";
    EXPECT_EQ(third.TryLock(), kXpErrSuccess) << "later objects are left alone";
}

// Runs the same wait with and without auto-unlock. The inner block destroys the wait before the
// semaphore is tried again.
TEST(XpMultiLockOneTest, AutoUnlockGivesTheObjectBack) {
    for (bool autoUnlock : {false, true}) {
        XpSemaphore semaphore(1, kXpSemaphoreNoMaximum);
        XpManualEvent never(false);
        XpSemaphore wakeUp(0, kXpSemaphoreNoMaximum);
        {
            XpMultiLockOne wait(autoUnlock, &never, &semaphore, wakeUp, 0);
            ASSERT_EQ(wait.GetLockedIndex(), 1);
        }
        // The semaphore began with one unit. Without auto-unlock it stays at 0 and TryLock is
        // busy; with it the unit is back and TryLock succeeds. Both outcomes equal the flag.
        EXPECT_EQ(semaphore.TryLock() == kXpErrSuccess, autoUnlock) << "auto-unlock " << autoUnlock;
    }
}

TEST(XpMultiLockOneTest, EmptyListIsRefused) {
    XpSemaphore wakeUp(0, kXpSemaphoreNoMaximum);
    // The endless time-out matters: the list has to be refused before any waiting starts, as no
    // object could ever end the wait.
    XpMultiLockOne wait(false, std::vector<XpComboSyncObject*>{}, wakeUp, kXpWaitForever);
    EXPECT_EQ(wait.GetError(), kXpErrThreadInvalidArgument);
    EXPECT_EQ(wait.GetLockedIndex(), -1);
}

// Signals that come while the waiter is between its tries and its wait must still end
// the wait; the generous time-out turns a lost wake-up into a failure instead of a hang.
TEST(XpMultiLockOneTest, EventSetDuringTheWaitIsNeverLost) {
    // Each round uses new objects and a new thread, so the event is set at varying points: before
    // the first try, between the tries and the wait, or during the wait.
    for (int round = 0; round < 2000; ++round) {
        StopAndMessages objects;
        auto waiter = std::async(std::launch::async, [&] {
            XpMultiLockOne wait(false, &objects.stop, &objects.messages, objects.wakeUp, 10);
            return std::make_pair(wait.GetLockedIndex(), wait.GetError());
        });
        objects.messages.SetOk(true);
        const auto result = waiter.get();
        ASSERT_EQ(result.second, kXpErrSuccess) << "round " << round;
        ASSERT_EQ(result.first, 1) << "round " << round;
    }
}

TEST(XpMultiLockOneTest, StopSetWhileWaitingWinsOverLaterMessages) {
    StopAndMessages objects;
    auto waiter = std::async(std::launch::async, [&] {
        XpMultiLockOne wait(false, &objects.stop, &objects.messages, objects.wakeUp,
                            kXpWaitForever);
        return wait.GetLockedIndex();
    });
    // Stop is set first, so there is no moment at which only messages is set.
    objects.stop.SetOk(true);
    objects.messages.SetOk(true);
    ASSERT_TRUE(arrivesPromptly(waiter));
    EXPECT_EQ(waiter.get(), 0);
}

// The wait ends inside its own block, while the events and the wake-up semaphore live on.
TEST(XpMultiLockOneTest, ObjectsForgetTheWaiterWhenItEnds) {
    StopAndMessages objects;
    { XpMultiLockOne wait(false, &objects.stop, &objects.messages, objects.wakeUp, 0); }
    // Would reach the destroyed waiter if it were still listening.
    objects.stop.SetOk(true);
    objects.messages.SetOk(true);
    // Two signals came after the wait had ended; a busy semaphore shows that neither added a unit.
    EXPECT_EQ(objects.wakeUp.TryLock(), kXpErrThreadBusy);
}

TEST(XpMultiLockAllTest, TakesEveryObjectFromTheLast) {
    XpSemaphore first(1, kXpSemaphoreNoMaximum);
    XpSemaphore second(1, kXpSemaphoreNoMaximum);
    XpSemaphore wakeUp(0, kXpSemaphoreNoMaximum);
    XpMultiLockAll wait(false, &first, &second, wakeUp, 0);
    EXPECT_EQ(wait.GetError(), kXpErrSuccess);
    // Indices are reported in the order of taking, which runs from the last object to the first.
    EXPECT_EQ(wait.GetLockedIndice(), (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(first.TryLock(), kXpErrThreadBusy);
    EXPECT_EQ(second.TryLock(), kXpErrThreadBusy);
}

// Index 1 is taken first, then the event at index 0 fails the wait. The object already taken is
// reported in spite of the error, and a caller without auto-unlock still holds it.
TEST(XpMultiLockAllTest, FailedWaitKeepsWhatItTookUnlessAutoUnlock) {
    for (bool autoUnlock : {false, true}) {
        XpSemaphore available(1, kXpSemaphoreNoMaximum);
        XpManualEvent never(false);
        XpSemaphore wakeUp(0, kXpSemaphoreNoMaximum);
        {
            XpMultiLockAll wait(autoUnlock, &never, &available, wakeUp, 0);
            EXPECT_EQ(wait.GetError(), kXpErrThreadBusy);
            EXPECT_EQ(wait.GetLockedIndice(), (std::vector<std::int32_t>{1}));
        }
        EXPECT_EQ(available.TryLock() == kXpErrSuccess, autoUnlock) << "auto-unlock " << autoUnlock;
    }
}

TEST(XpMultiLockAllTest, WaitsForTheLastObject) {
    XpManualEvent ready(true);
    XpSemaphore later(0, kXpSemaphoreNoMaximum);
    XpSemaphore wakeUp(0, kXpSemaphoreNoMaximum);
    auto waiter = std::async(std::launch::async, [&] {
        // The event is already set, so only the semaphore at index 1, with count 0, holds the wait
        // up.
        XpMultiLockAll wait(false, &ready, &later, wakeUp, kXpWaitForever);
        return wait.GetError();
    });
    // Adds the missing unit. The result is the same whether the other thread is already waiting or
    // has yet to start.
    later.Unlock();
    ASSERT_TRUE(arrivesPromptly(waiter));
    EXPECT_EQ(waiter.get(), kXpErrSuccess);
}

} // namespace
