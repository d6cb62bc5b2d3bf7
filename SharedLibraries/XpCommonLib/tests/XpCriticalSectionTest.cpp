/*
 * Checks that XpCriticalSection is recursive and owned by a thread, and that XpSingleLock holds a
 * lock object for the length of a scope. Because the owner may lock again, exclusion can be seen
 * only from a second thread, so those attempts go through the helpers for another thread.
 * XpSingleLock is also tried on a semaphore and an event.
 */
#include "XpThread.h"

#include <gtest/gtest.h>

#include <future>

#include "support/ThreadTestSupport.h"

namespace {

// Used where the section is expected to be free; where a refusal is expected, the tests call
// TryLock through onOtherThread directly.
bool otherThreadCanTake(XpCriticalSection& section) {
    return otherThreadTakes(section, [](XpCriticalSection& s) { return s.TryLock(); });
}

// After two locks the first Unlock only lowers the depth to one, so the other thread is still
// refused; the second one frees the section.
TEST(XpCriticalSectionTest, RecursiveLockNeedsAsManyUnlocks) {
    XpCriticalSection section;
    ASSERT_EQ(section.Lock(), kXpErrSuccess);
    ASSERT_EQ(section.Lock(), kXpErrSuccess);
    EXPECT_EQ(onOtherThread([&] { return section.TryLock(); }), kXpErrThreadBusy);
    ASSERT_EQ(section.Unlock(), kXpErrSuccess);
    EXPECT_EQ(onOtherThread([&] { return section.TryLock(); }), kXpErrThreadBusy);
    ASSERT_EQ(section.Unlock(), kXpErrSuccess);
    EXPECT_TRUE(otherThreadCanTake(section));
}

TEST(XpCriticalSectionTest, UnlockByNonOwnerIsRefusedAndKeepsTheLock) {
    XpCriticalSection section;
    ASSERT_EQ(section.Lock(), kXpErrSuccess);
    EXPECT_EQ(onOtherThread([&] { return section.Unlock(); }), kXpErrThreadNotOwner);
    EXPECT_EQ(onOtherThread([&] { return section.TryLock(); }), kXpErrThreadBusy);
    EXPECT_EQ(section.Unlock(), kXpErrSuccess);
}

// The lock and unlock that follow show that the refused call left the section usable.
TEST(XpCriticalSectionTest, UnlockOfAFreeSectionIsRefused) {
    XpCriticalSection section;
    EXPECT_EQ(section.Unlock(), kXpErrThreadNotOwner);
    EXPECT_EQ(section.TryLock(), kXpErrSuccess);
    EXPECT_EQ(section.Unlock(), kXpErrSuccess);
}

TEST(XpSingleLockTest, HoldsTheSectionForItsScope) {
    XpCriticalSection section;
    {
        XpSingleLock lock(&section);
        EXPECT_EQ(lock.GetError(), kXpErrSuccess);
        EXPECT_EQ(onOtherThread([&] { return section.TryLock(); }), kXpErrThreadBusy);
    }
    EXPECT_TRUE(otherThreadCanTake(section));
}

TEST(XpSingleLockTest, NullObjectLocksNothing) {
    XpSingleLock lock(nullptr);
    EXPECT_EQ(lock.GetError(), kXpErrSuccess);
}

// The count is 0 and the wait is 0, so the lock fails at once. If the destructor unlocked anyway,
// the count would rise to 1 and the TryLock below would succeed.
TEST(XpSingleLockTest, FailedLockIsRememberedAndNotUndone) {
    XpSemaphore semaphore(0, kXpSemaphoreNoMaximum);
    {
        XpSingleLock lock(&semaphore, 0);
        EXPECT_EQ(lock.GetError(), kXpErrThreadBusy);
    }
    EXPECT_EQ(semaphore.TryLock(), kXpErrThreadBusy)
        << "the failed lock's end must not count the semaphore up";
}

TEST(XpSingleLockTest, OnAManualEventWaitsUntilItIsSet) {
    XpManualEvent event(false);
    auto waiter = std::async(std::launch::async, [&] {
        XpSingleLock lock(&event);
        return lock.GetError();
    });
    event.SetOk(true);
    ASSERT_TRUE(arrivesPromptly(waiter));
    EXPECT_EQ(waiter.get(), kXpErrSuccess);
}

} // namespace
