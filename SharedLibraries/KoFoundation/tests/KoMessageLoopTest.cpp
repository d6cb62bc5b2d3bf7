/*
 * Runs KoMessageLoop::Run with a fake worker that writes a word into a text trace for each
 * callback, so a test checks the whole order of calls against one string. The worker's callbacks
 * do not block and use no second thread. Its stop event and queue are open to the tests, which set
 * the stop before a run or look at what stayed queued after it.
 */
#include "KoMessageLoop.h"

#include <deque>
#include <string>

#include <gtest/gtest.h>

namespace {

// A worker with its own queue and its own timed work, as the camera request controller is:
// next takes from the queue or, when it is empty, reports that its wait passed.
class TimedWorker {
public:
    explicit TimedWorker(std::deque<int> queued) : stop_(false), queued_(std::move(queued)) {}

    std::string Run(int idlePassesBeforeStop) {
        KoMessageLoop::Run(
            stop_,
            [&] {
                trace_ += "next ";
                if (queued_.empty()) {
                    // A null message means that nothing was waiting. The loop then skips the
                    // handler but still does the idle step, which the trace shows as "next idle".
                    return XpSharedPtr<KoMessage>();
                }
                const int id = queued_.front();
                queued_.pop_front();
                return XpSharedPtr<KoMessage>(new KoMessage(id, XpSharedPtr<KoMessage::ArgMap>()));
            },
            [&](const XpSharedPtr<KoMessage>& message) {
                trace_ += "handle" + std::to_string(message->GetMessageId()) + " ";
                if (message->GetMessageId() == kStopWhileHandling) {
                    stop_.SetOk(true);
                }
            },
            [&] {
                trace_ += "idle ";
                // The count drops just on passes that end with an empty queue. With {1, 2} and a
                // count of 2, the pass handling 2 leaves 1, and the next, empty pass reaches 0 and
                // stops.
                if (queued_.empty() && --idlePassesBeforeStop <= 0) {
                    stop_.SetOk(true);
                }
            });
        return trace_;
    }

    static constexpr int kStopWhileHandling = 9;

    XpManualEvent stop_;
    std::deque<int> queued_;
    std::string trace_;
};

TEST(KoMessageLoop, EachPassTakesAtMostOneMessageAndThenDoesItsTimedWork) {
    TimedWorker worker({1, 2});
    EXPECT_EQ("next handle1 idle next handle2 idle next idle ", worker.Run(2));
}

TEST(KoMessageLoop, AStopSetWhileAMessageIsHandledLeavesTheRestQueued) {
    TimedWorker worker({TimedWorker::kStopWhileHandling, 2});
    // The idle step of the current pass still runs after the stop. Message 2 keeps the queue
    // filled, so the idle count is not touched and the stop comes from the handler alone.
    EXPECT_EQ("next handle9 idle ", worker.Run(1));
    EXPECT_EQ(std::deque<int>{2}, worker.queued_);
}

TEST(KoMessageLoop, AStopSetBeforehandRunsNothing) {
    TimedWorker worker({1});
    worker.stop_.SetOk(true);
    EXPECT_EQ("", worker.Run(1));
    EXPECT_EQ(std::deque<int>{1}, worker.queued_);
}

} // namespace
