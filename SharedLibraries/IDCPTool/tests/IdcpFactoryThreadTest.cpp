/*
 * Runs a requesting and a decoding thread on one shared IdcpCommandCreator, to check that ids and
 * answers are still matched correctly. The worker creates requests and queues an answer for each
 * id; the camera thread decodes those answers and sends TCPT messages through the same factory.
 * The main thread joins both before it reads the counters, then replays the answers to show that
 * no request is still open.
 */
#include "IdcpCommandCreator.h"
#include "IdcpExceptions.h"
#include "RestLikeCommandCreator.h"
#include "TcptCommandCreator.h"
#include "support/IdcpCameraFrames.h"
#include "support/IdcpTestWire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Must be even, because starts and cancels are each compared with half of it, and below 65535,
// because the replay loop counts in 16 bits.
constexpr int REQUESTS = 2000;

// Answers handed from the requesting thread to the decoding one.
class AnswerQueue {
public:
    void Push(Bytes answer) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            answers_.push_back(std::move(answer));
        }
        // Notified after the lock is released, so the woken thread can take the mutex at once.
        ready_.notify_one();
    }

    // False when nothing arrived within the wait.
    bool Pop(Bytes& answer) {
        std::unique_lock<std::mutex> guard(mutex_);
        // The predicate covers spurious wake-ups and a push made before the wait began.
        if (!ready_.wait_for(guard, std::chrono::seconds(30), [&] { return !answers_.empty(); }))
            return false;
        answer = std::move(answers_.front());
        answers_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Bytes> answers_;
};

// The worker makes requests while the camera thread reads their answers and the
// connection threads' kind of traffic goes through the same factory.
TEST(IdcpFactoryThreads, RequestsAndAnswersMeetOnlyUnderTheFactoryLock) {
    IdcpCommandCreator factory(CURRENT_IDCP_PROTOCOL_VERSION);
    AnswerQueue queue;

    std::thread worker([&] {
        const XpSharedPtr<RestLikeCommandCreator> creator = factory.GetRestLikeCommandCreator();
        for (int i = 0; i < REQUESTS; ++i) {
            const std::uint16_t id =
                i % 2 == 0
                    ? creator->CreateStartTaskRequestCommand(TextBytes("task"))->GetRequestID()
                    : creator->CreateCancelTaskRequestCommand("")->GetRequestID();
            // Queued only once the create call has returned, so an answer cannot overtake its own
            // request.
            queue.Push(RestLikeAnswer(id, 10));
        }
    });

    // Plain ints are enough: the camera thread alone changes them, and they are read after join().
    int starts = 0;
    int cancels = 0;
    int failures = 0;
    std::thread camera([&] {
        const XpSharedPtr<TcptCommandCreator> tcpt = factory.GetTcptCommandCreator();
        for (int i = 0; i < REQUESTS; ++i) {
            Bytes answer;
            if (!queue.Pop(answer)) {
                ++failures;
                return;
            }
            XpSharedPtr<IIdcpCommand> command;
            if (ExceptionName([&] { command = Decode(factory, answer); }) != "none") {
                ++failures;
                continue;
            }
            // The answers differ only in their id, so the name shows which request the factory
            // matched to it.
            const std::string name(command->GetCommandName());
            starts += name == "StartTask Response command";
            cancels += name == "CancelTask Response command";
            Decode(factory, Save(*tcpt->CreateSendDataCommand(1, answer)));
        }
    });

    worker.join();
    camera.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(starts, REQUESTS / 2);
    EXPECT_EQ(cancels, REQUESTS / 2);
    // Every request was answered once, so none is left to answer.
    for (std::uint16_t id = 1; id <= REQUESTS; ++id)
        ASSERT_THROW(Decode(factory, RestLikeAnswer(id, 10)), IDCP::CorruptedDataException) << id;
}

} // namespace
