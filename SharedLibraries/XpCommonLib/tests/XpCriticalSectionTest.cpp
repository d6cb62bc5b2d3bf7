#include "XpThread.h"

#include <gtest/gtest.h>

#include <future>

namespace {

// Runs one call on another thread and returns its result.
template <class Call>
auto onOtherThread(Call call) {
    return std::async(std::launch::async, call).get();
}

bool otherThreadCanTake(XpCriticalSection& section) {
    return onOtherThread([&] {
        const bool taken = section.TryLock() == kXpErrSuccess;
        if (taken) {
            section.Unlock();
        }
        return taken;
    });
}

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

}  // namespace
