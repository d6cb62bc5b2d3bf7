#include "XpThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "support/ThreadTestSupport.h"

namespace {

// A thread that takes a read lock when started and gives it back when the holder ends.
template <class RwLock>
class ReadHolder {
public:
    explicit ReadHolder(RwLock& lock)
        : release_(false), thread_(std::async(std::launch::async, [this, &lock] {
              const XpError error = lock.RdLock(0);
              taken_.set_value(error);
              release_.Lock(kXpWaitForever);
              if (error == kXpErrSuccess) {
                  lock.Unlock();
              }
          })) {}

    ~ReadHolder() { release_.SetOk(true); }

    XpError WaitTaken() { return taken_.get_future().get(); }

private:
    std::promise<XpError> taken_;
    XpManualEvent release_;
    std::future<void> thread_;
};

template <class RwLock>
bool otherThreadCanRead(RwLock& lock) {
    return otherThreadTakes(lock, [](RwLock& l) { return l.TryRdLock(); });
}

template <class RwLock>
bool otherThreadCanWrite(RwLock& lock) {
    return otherThreadTakes(lock, [](RwLock& l) { return l.TryLock(); });
}

// Starts a writer that waits for the lock, takes it and gives it back; returns once the
// writer is seen waiting, which turns new readers away.
template <class RwLock>
std::future<XpError> startWaitingWriter(RwLock& lock) {
    auto writer = std::async(std::launch::async, [&lock] {
        const XpError error = lock.Lock(kXpWaitForever);
        lock.Unlock();
        return error;
    });
    EXPECT_TRUE(eventually([&] { return !otherThreadCanRead(lock); }))
        << "the writer never came to wait";
    return writer;
}

// What both reader-writer locks promise.
template <class RwLock>
class XpRwLockBothTest : public ::testing::Test {
protected:
    RwLock lock_;
};

using RwLockTypes = ::testing::Types<XpRwLock, XpRwLockEx>;
TYPED_TEST_SUITE(XpRwLockBothTest, RwLockTypes);

TYPED_TEST(XpRwLockBothTest, ReadersShare) {
    ASSERT_EQ(this->lock_.RdLock(0), kXpErrSuccess);
    EXPECT_TRUE(otherThreadCanRead(this->lock_));
    EXPECT_FALSE(otherThreadCanWrite(this->lock_));
    this->lock_.Unlock();
    EXPECT_TRUE(otherThreadCanWrite(this->lock_));
}

TYPED_TEST(XpRwLockBothTest, WaitingWriterGoesBeforeNewReaders) {
    ASSERT_EQ(this->lock_.RdLock(0), kXpErrSuccess);
    auto writer = startWaitingWriter(this->lock_);
    this->lock_.Unlock();
    ASSERT_TRUE(arrivesPromptly(writer));
    EXPECT_EQ(writer.get(), kXpErrSuccess);
    EXPECT_TRUE(otherThreadCanRead(this->lock_));
}

// A writer that gives up must not leave the readers it held back asleep.
TYPED_TEST(XpRwLockBothTest, WriterTimingOutReleasesHeldBackReaders) {
    TypeParam& lock = this->lock_;
    ReadHolder<TypeParam> reader(lock);
    ASSERT_EQ(reader.WaitTaken(), kXpErrSuccess);
    // Long enough to be seen waiting: a wait of 2 s lasts at least 1 s.
    auto writer = std::async(std::launch::async, [&] { return lock.Lock(2); });
    ASSERT_TRUE(eventually([&] { return !otherThreadCanRead(lock); }));
    // Bounded beyond kPromptly, so that a reader left asleep fails the test instead of hanging it.
    auto heldBack = std::async(std::launch::async, [&] {
        const XpError error = lock.RdLock(30);
        lock.Unlock();
        return error;
    });
    ASSERT_TRUE(arrivesPromptly(writer));
    EXPECT_EQ(writer.get(), kXpErrThreadBusy);
    EXPECT_TRUE(arrivesPromptly(heldBack));
    EXPECT_EQ(heldBack.get(), kXpErrSuccess);
}

TEST(XpRwLockTest, WriterMayLockAgainAndNeedsAsManyUnlocks) {
    XpRwLock lock;
    ASSERT_EQ(lock.Lock(0), kXpErrSuccess);
    ASSERT_EQ(lock.Lock(0), kXpErrSuccess);
    EXPECT_EQ(lock.TryRdLock(), kXpErrThreadBusy) << "the writer's own read waits";
    lock.Unlock();
    EXPECT_FALSE(otherThreadCanRead(lock));
    lock.Unlock();
    EXPECT_TRUE(otherThreadCanRead(lock));
}

TEST(XpRwLockExTest, SoleReaderMayUpgrade) {
    XpRwLockEx lock;
    ASSERT_EQ(lock.RdLock(0), kXpErrSuccess);
    ASSERT_EQ(lock.Lock(0), kXpErrSuccess);
    EXPECT_FALSE(otherThreadCanRead(lock));
    lock.Unlock(); // the write
    EXPECT_TRUE(otherThreadCanRead(lock));
    EXPECT_FALSE(otherThreadCanWrite(lock));
    lock.Unlock(); // the read
    EXPECT_TRUE(otherThreadCanWrite(lock));
}

TEST(XpRwLockExTest, WriteWaitsWhileTwoThreadsRead) {
    XpRwLockEx lock;
    ASSERT_EQ(lock.RdLock(0), kXpErrSuccess);
    {
        ReadHolder<XpRwLockEx> reader(lock);
        ASSERT_EQ(reader.WaitTaken(), kXpErrSuccess);
        EXPECT_EQ(lock.Lock(0), kXpErrThreadBusy);
    }
    EXPECT_EQ(lock.Lock(0), kXpErrSuccess) << "sole reader again";
    lock.Unlock();
    lock.Unlock();
    EXPECT_TRUE(otherThreadCanWrite(lock));
}

TEST(XpRwLockExTest, WritersReadCountsAsWrite) {
    XpRwLockEx lock;
    ASSERT_EQ(lock.Lock(0), kXpErrSuccess);
    ASSERT_EQ(lock.RdLock(0), kXpErrSuccess);
    lock.Unlock();
    EXPECT_FALSE(otherThreadCanRead(lock));
    lock.Unlock();
    EXPECT_TRUE(otherThreadCanRead(lock));
}

// The writer waits for this reader, so the reader's next read must not wait for the writer.
TEST(XpRwLockExTest, ReaderReadsAgainWhileAWriterWaits) {
    XpRwLockEx lock;
    ASSERT_EQ(lock.RdLock(0), kXpErrSuccess);
    auto writer = startWaitingWriter(lock);
    EXPECT_EQ(lock.RdLock(0), kXpErrSuccess);
    lock.Unlock();
    EXPECT_EQ(writer.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "one read is still held";
    lock.Unlock();
    ASSERT_TRUE(arrivesPromptly(writer));
    EXPECT_EQ(writer.get(), kXpErrSuccess);
}

// Every read given back wakes the waiting writer, which finds the lock still busy; those
// wake-ups must not push its time-out further out.
TEST(XpRwLockExTest, WakeUpsThatFindTheLockBusyDoNotExtendTheTimeOut) {
    XpRwLockEx lock;
    ASSERT_EQ(lock.RdLock(0), kXpErrSuccess);
    std::atomic<bool> stop{false};
    std::promise<void> reading;
    auto churn = std::async(std::launch::async, [&] {
        const XpError first = lock.RdLock(0);
        reading.set_value();
        while (first == kXpErrSuccess && !stop) {
            if (lock.RdLock(0) == kXpErrSuccess) {
                lock.Unlock();
            }
            std::this_thread::yield();
        }
        if (first == kXpErrSuccess) {
            lock.Unlock();
        }
        return first;
    });
    reading.get_future().wait();
    auto writer = std::async(std::launch::async, [&] { return lock.Lock(2); });
    EXPECT_TRUE(arrivesPromptly(writer));
    stop = true;
    EXPECT_EQ(writer.get(), kXpErrThreadBusy);
    EXPECT_EQ(churn.get(), kXpErrSuccess);
    lock.Unlock();
}

} // namespace
