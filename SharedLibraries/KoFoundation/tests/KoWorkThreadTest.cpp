/*
 * Checks KoWorkThread together with KoMessageEvent and the message queue through one worker class
 * that records what it handles. Messages go from the test thread through PostMessage into the
 * queue, and the worker's loop pops them and passes them to handle, which notes the id and wakes
 * the waiting test. The records are shared by both threads and guarded by recordLock_. Tests wait
 * for a given number of handled messages before they stop the worker, because a stop does not wait
 * for the queue to drain.
 */
#include "KoWorkThread.h"
#include "KoMessageLoop.h"
#include "KoMessageQueueHolder.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Limits the waits, so a worker that gets stuck makes a test fail instead of hanging it.
constexpr std::chrono::seconds kBound(30);
constexpr unsigned int kBoundSeconds = 30;
// Differs from 0, which a stop request returns when there is no thread, so the two outcomes can be
// told apart.
constexpr XpError kLoopResult = 42;

// Message identifiers the worker below treats specially.
constexpr int32_t kPlain = 1;
// Keeps the worker busy until the stop is set, so messages behind it are sure to be still queued
// at that moment.
constexpr int32_t kHoldUntilStop = 2;
constexpr int32_t kStopItself = 3;

XpSharedPtr<KoMessage> MakeMessage(int32_t messageId) {
    return XpSharedPtr<KoMessage>(new KoMessage(messageId, XpSharedPtr<KoMessage::ArgMap>()));
}

// A message-driven owner as the controller and the logger are built: its event is set
// exactly while messages wait, and its loop lets a stop win over waiting messages.
class MessageWorker : public KoWorkThread, public KoMessageQueueHolder {
public:
    // The thread has to end here, while the event, the lock and the records it uses still exist. A
    // base class destructor would run after these members are gone.
    ~MessageWorker() override { RequestStopAndWaitUntilDone(); }

    void PostMessage(const XpSharedPtr<KoMessage>& message) override {
        PostAndSignal(message, messageEvent_);
    }

    XpSharedPtr<KoMessage> PopMessage() override { return PopAndSignal(messageEvent_); }

    bool MessageEventIsSet() { return messageEvent_.IsSet(); }

    // Waits until the worker has begun handling `count` messages.
    bool WaitForHandled(size_t count) {
        // Returns false when the time limit passes first. True means that the ids are recorded;
        // the last message may still be in work.
        std::unique_lock<std::mutex> lock(recordLock_);
        return recorded_.wait_for(lock, kBound, [&] { return handled_.size() >= count; });
    }

    std::vector<int32_t> Handled() {
        std::lock_guard<std::mutex> lock(recordLock_);
        return handled_;
    }

    int Uninitialized() {
        std::lock_guard<std::mutex> lock(recordLock_);
        return uninitialized_;
    }

    XpError SelfStopResult() {
        std::lock_guard<std::mutex> lock(recordLock_);
        return selfStopResult_;
    }

protected:
    XpError threadMain() override {
        // Returns once the stop event is set. The value returned below reaches the owner through
        // RequestStopAndWaitUntilDone.
        messageEvent_.Run(
            stopEvent_, [this] { return PopMessage(); },
            [this](const XpSharedPtr<KoMessage>& message) { handle(message); });
        uninitialize();
        return kLoopResult;
    }

    void uninitialize() override {
        std::lock_guard<std::mutex> lock(recordLock_);
        ++uninitialized_;
    }

private:
    void handle(const XpSharedPtr<KoMessage>& message) {
        // PopMessage gives a null message when the queue is empty, and there is nothing to record
        // for it.
        if (message.get() == nullptr) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(recordLock_);
            handled_.push_back(message->GetMessageId());
        }
        // Signals before the special cases below, so a test can go on while the worker is still
        // held in one of them.
        recorded_.notify_all();
        if (message->GetMessageId() == kHoldUntilStop) {
            stopEvent_.Lock(kBoundSeconds);
        } else if (message->GetMessageId() == kStopItself) {
            // Called without recordLock_, which is taken afterwards just to store the result, so
            // the test thread can read the records meanwhile.
            const XpError result = RequestStopAndWaitUntilDone();
            std::lock_guard<std::mutex> lock(recordLock_);
            selfStopResult_ = result;
        }
    }

    KoMessageEvent messageEvent_;
    std::mutex recordLock_;
    std::condition_variable recorded_;
    std::vector<int32_t> handled_;
    int uninitialized_ = 0;
    XpError selfStopResult_ = 0;
};

TEST(KoWorkThreadQueue, MessageEventIsSetExactlyWhileMessagesWait) {
    MessageWorker worker;
    EXPECT_FALSE(worker.MessageEventIsSet());
    for (int32_t messageId : {10, 11, 12}) {
        worker.PostMessage(MakeMessage(messageId));
        EXPECT_TRUE(worker.MessageEventIsSet());
    }

    struct Pop {
        int32_t messageId; // 0: the queue is empty
        bool eventAfter;
    };
    // The event goes down with the pop that takes the last message, 12, and not first with the pop
    // that finds nothing.
    const Pop pops[] = {{10, true}, {11, true}, {12, false}, {0, false}};
    for (const Pop& expected : pops) {
        const XpSharedPtr<KoMessage> message = worker.PopMessage();
        if (expected.messageId == 0) {
            EXPECT_EQ(message.get(), nullptr);
        } else {
            ASSERT_NE(message.get(), nullptr);
            EXPECT_EQ(message->GetMessageId(), expected.messageId);
        }
        EXPECT_EQ(worker.MessageEventIsSet(), expected.eventAfter)
            << "after popping " << expected.messageId;
    }
}

TEST(KoWorkThread, HandlesPostedMessagesInOrderUntilAskedToStop) {
    MessageWorker worker;
    ASSERT_TRUE(worker.Start());
    for (int32_t messageId : {kPlain, 5, 6}) {
        worker.PostMessage(MakeMessage(messageId));
    }
    // Without this wait the stop could win over messages still in the queue, and fewer than three
    // would be handled.
    ASSERT_TRUE(worker.WaitForHandled(3));

    EXPECT_EQ(worker.RequestStopAndWaitUntilDone(), kLoopResult);
    EXPECT_EQ(worker.Handled(), (std::vector<int32_t>{kPlain, 5, 6}));
    EXPECT_EQ(worker.Uninitialized(), 1);
    EXPECT_EQ(worker.RequestStopAndWaitUntilDone(), 0u) << "no thread is left to wait for";
}

TEST(KoWorkThread, StopLeavesWaitingMessagesQueued) {
    MessageWorker worker;
    // Posted before the start, so the worker meets the holding message first, with 5 and 6 already
    // behind it.
    for (int32_t messageId : {kHoldUntilStop, 5, 6}) {
        worker.PostMessage(MakeMessage(messageId));
    }
    ASSERT_TRUE(worker.Start());
    // Makes sure the worker has taken the first message. A stop set earlier would end the loop
    // with all three still queued.
    ASSERT_TRUE(worker.WaitForHandled(1));

    EXPECT_EQ(worker.RequestStopAndWaitUntilDone(), kLoopResult);
    EXPECT_EQ(worker.Handled(), (std::vector<int32_t>{kHoldUntilStop}));
    EXPECT_EQ(worker.Uninitialized(), 1);
    for (int32_t expected : {5, 6}) {
        const XpSharedPtr<KoMessage> message = worker.PopMessage();
        ASSERT_NE(message.get(), nullptr);
        EXPECT_EQ(message->GetMessageId(), expected);
    }
    EXPECT_EQ(worker.PopMessage().get(), nullptr);
}

TEST(KoWorkThread, StopWithoutThreadOnlySetsTheStopEvent) {
    MessageWorker worker;
    EXPECT_EQ(worker.RequestStopAndWaitUntilDone(), 0u);

    // The stop stays set: a later start ends at once, handling nothing.
    worker.PostMessage(MakeMessage(kPlain));
    ASSERT_TRUE(worker.Start());
    EXPECT_EQ(worker.RequestStopAndWaitUntilDone(), kLoopResult);
    EXPECT_TRUE(worker.Handled().empty());
    EXPECT_EQ(worker.Uninitialized(), 1);
}

TEST(KoWorkThread, StartsOnlyOneThread) {
    MessageWorker worker;
    ASSERT_TRUE(worker.Start());
    // Refused because the first thread has not been waited for yet. The single cleanup counted
    // below confirms that one thread ran.
    EXPECT_FALSE(worker.Start());
    EXPECT_EQ(worker.RequestStopAndWaitUntilDone(), kLoopResult);
    EXPECT_EQ(worker.Uninitialized(), 1);
}

TEST(KoWorkThread, WorkerAskingForItsOwnStopWaitsForNothing) {
    MessageWorker worker;
    ASSERT_TRUE(worker.Start());
    worker.PostMessage(MakeMessage(kStopItself));
    // The id is recorded before the worker asks for its own stop, so that request may still be
    // running here. Its result is read after the join below, when it is final.
    ASSERT_TRUE(worker.WaitForHandled(1));

    // The owner still joins the thread afterwards and gets the loop's result.
    EXPECT_EQ(worker.RequestStopAndWaitUntilDone(), kLoopResult);
    EXPECT_EQ(worker.SelfStopResult(), 0x8205u);
    EXPECT_EQ(worker.Uninitialized(), 1);
}

} // namespace
