/*
 * Exercises the loop and its timers against the real clock, with the test's own thread acting as
 * the main thread through RunFor. Most cases end by a Terminate from a work item or timer, so a
 * true result from RunFor shows that the expected path was reached before the bound.
 */
#include "MainLoop.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MainLoopTimer.h"

namespace {

using Application::MainLoop;
using Application::MainLoopTimer;
using namespace std::chrono_literals;

// Only limits a hanging test; a passing one terminates long before.
constexpr auto kBound = 10s;

TEST(MainLoopTest, RunsWorkFromOtherThreadsInPostedOrderOnTheLoopThread) {
    MainLoop loop;
    // Neither vector needs a lock: the items that fill them run inside RunFor on this thread,
    // which reads them afterwards.
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            loop.Post([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
        // Posted last from the same thread, so it runs after all 100 items.
        loop.Post([&] { loop.Terminate(); });
    });
    EXPECT_TRUE(loop.RunFor(kBound));
    poster.join();

    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], std::this_thread::get_id());
    }
}

TEST(MainLoopTest, RunForEndsAtItsLimitWhenNothingTerminates) {
    MainLoop loop;
    // Nothing is queued, yet the loop waits out its limit because the work guard keeps it from
    // ending early.
    EXPECT_FALSE(loop.RunFor(20ms));
    EXPECT_FALSE(loop.IsTerminated());
}

TEST(MainLoopTest, WorkQueuedAfterTerminateIsDropped) {
    MainLoop loop;
    bool ran = false;
    loop.Post([&] {
        loop.Terminate();
        // Posted from the item that has just stopped the loop, so it is certain to be queued after
        // the termination.
        loop.Post([&] { ran = true; });
    });
    EXPECT_TRUE(loop.RunFor(kBound));
    EXPECT_FALSE(ran);
}

TEST(MainLoopTimerTest, ARepeatingTimerFiresUntilCancelled) {
    MainLoop loop;
    int fired = 0;
    std::unique_ptr<MainLoopTimer> timer;
    std::unique_ptr<MainLoopTimer> grace;
    // The action captures the pointer by reference, since the timer it cancels is not yet assigned
    // when the lambda is made.
    timer = std::make_unique<MainLoopTimer>(loop, 1ms, MainLoopTimer::Repeat::Repeating, [&] {
        if (++fired == 3) {
            timer->Cancel();
            // Had the cancel not held, a fourth expiry would come within this time.
            grace = std::make_unique<MainLoopTimer>(loop, 30ms, MainLoopTimer::Repeat::Once,
                                                    [&] { loop.Terminate(); });
        }
    });
    EXPECT_TRUE(loop.RunFor(kBound));
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer->IsActive());
}

TEST(MainLoopTimerTest, AOnceTimerFiresOnceAndADestroyedOneNever) {
    MainLoop loop;
    int onceFired = 0;
    bool destroyedFired = false;
    MainLoopTimer once(loop, 1ms, MainLoopTimer::Repeat::Once, [&] { ++onceFired; });
    auto destroyed = std::make_unique<MainLoopTimer>(loop, 1ms, MainLoopTimer::Repeat::Once,
                                                     [&] { destroyedFired = true; });
    // Destroyed before the loop runs, so its wait is cancelled before any expiry can be handled.
    destroyed.reset();
    // The 30 ms leave time for a wrong second or destroyed firing to show up.
    MainLoopTimer end(loop, 30ms, MainLoopTimer::Repeat::Once, [&] { loop.Terminate(); });

    EXPECT_TRUE(loop.RunFor(kBound));
    EXPECT_EQ(onceFired, 1);
    EXPECT_FALSE(once.IsActive());
    EXPECT_FALSE(destroyedFired);
}

TEST(MainLoopTimerTest, AnActionMayReplaceItsOwnTimer) {
    MainLoop loop;
    int generations = 0;
    std::unique_ptr<MainLoopTimer> timer;
    std::function<void()> restart = [&] {
        if (++generations == 3) {
            loop.Terminate();
            return;
        }
        // The assignment destroys the timer whose action is running. Generations 1 and 2 each make
        // a successor, and generation 3 terminates.
        timer = std::make_unique<MainLoopTimer>(loop, 1ms, MainLoopTimer::Repeat::Once, restart);
    };
    timer = std::make_unique<MainLoopTimer>(loop, 1ms, MainLoopTimer::Repeat::Once, restart);
    EXPECT_TRUE(loop.RunFor(kBound));
    EXPECT_EQ(generations, 3);
}

} // namespace
