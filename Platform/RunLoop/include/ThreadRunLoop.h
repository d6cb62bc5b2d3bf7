#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace RunLoop {

// A per-thread loop of posted tasks. Any thread may post; only the owning thread runs the
// loop, for a bounded time: a waiting thread runs its loop until the completion it waits
// for has been posted and run, which wakes it at once rather than at the next time slice.
class ThreadRunLoop {
public:
    using Clock = std::chrono::steady_clock;

    enum class RunResult {
        Done,     // `done` became true
        Stopped,  // Stop() was called
        TimedOut, // the deadline passed
    };

    // The calling thread's loop, made on first use. The shared form lets other threads
    // keep posting safely after the owner has ended (the tasks are then never run).
    static ThreadRunLoop& Current();
    static std::shared_ptr<ThreadRunLoop> CurrentShared();

    ThreadRunLoop() = default;
    ThreadRunLoop(const ThreadRunLoop&) = delete;
    ThreadRunLoop& operator=(const ThreadRunLoop&) = delete;

    // Queues a task; thread-safe.
    void Post(std::function<void()> task);

    // Runs posted tasks in order until `done` (tested before waiting and after each task)
    // holds, Stop() is called or the deadline passes. Without `done` it runs until stopped
    // or the deadline.
    RunResult RunUntil(Clock::time_point deadline, const std::function<bool()>& done = nullptr);
    RunResult RunFor(std::chrono::milliseconds duration,
                     const std::function<bool()>& done = nullptr) {
        return RunUntil(Clock::now() + duration, done);
    }

    // Makes the running (or the next) RunUntil return Stopped; thread-safe.
    void Stop();

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    bool stopRequested_ = false;
};

} // namespace RunLoop
