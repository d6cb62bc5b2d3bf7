/*
 * Checks posting, ordering, stopping and time-outs, with short-lived helper threads acting on a
 * loop. Tests run on the same thread share one loop through Current(), so each must leave no task
 * or stop request behind for the next.
 */
#include "ThreadRunLoop.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using RunLoop::ThreadRunLoop;
using RunResult = ThreadRunLoop::RunResult;

// An upper limit for a failing run; successful waits end as soon as their condition holds.
constexpr auto kBound = std::chrono::seconds(10);

TEST(ThreadRunLoopTest, ACompletionPostedFromAnotherThreadEndsTheWait) {
    ThreadRunLoop& loop = ThreadRunLoop::Current();
    // A plain bool is enough: the posted task sets it and the predicate reads it, both on this
    // thread.
    bool done = false;
    std::thread poster([&loop, &done] { loop.Post([&done] { done = true; }); });
    EXPECT_EQ(RunResult::Done, loop.RunFor(kBound, [&] { return done; }));
    poster.join();
}

TEST(ThreadRunLoopTest, TasksRunInOrderOnTheRunningThread) {
    ThreadRunLoop& loop = ThreadRunLoop::Current();
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 3; ++i) {
        loop.Post([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    EXPECT_EQ(RunResult::Done, loop.RunFor(kBound, [&] { return order.size() == 3; }));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), order);
    // The ids were recorded inside the tasks, so they show where those ran, not where they were
    // posted.
    for (const auto& id : threads) {
        EXPECT_EQ(std::this_thread::get_id(), id);
    }
}

TEST(ThreadRunLoopTest, WaitEndsAtItsDeadlineOrWhenStopped) {
    ThreadRunLoop& loop = ThreadRunLoop::Current();
    EXPECT_EQ(RunResult::TimedOut, loop.RunFor(std::chrono::milliseconds(5), [] { return false; }));
    std::thread stopper([&loop] { loop.Stop(); });
    // The result is the same whether Stop comes before or during the wait, as the request is
    // remembered.
    EXPECT_EQ(RunResult::Stopped, loop.RunFor(kBound));
    stopper.join();
    // The stop was used up: the next wait runs normally.
    EXPECT_EQ(RunResult::TimedOut, loop.RunFor(std::chrono::milliseconds(1)));
}

TEST(ThreadRunLoopTest, EachThreadHasItsOwnLoop) {
    std::shared_ptr<ThreadRunLoop> other;
    // The shared pointer keeps the loop alive after the thread's own reference is gone.
    std::thread([&other] { other = ThreadRunLoop::CurrentShared(); }).join();
    EXPECT_NE(other.get(), &ThreadRunLoop::Current());
    // Its thread has ended; posting is still safe and the task never runs.
    std::atomic<bool> ran{false};
    other->Post([&ran] { ran = true; });
    EXPECT_FALSE(ran);
}

} // namespace
