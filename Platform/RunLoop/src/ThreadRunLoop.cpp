/*
 * Queues tasks from any thread and runs them on the thread that calls RunUntil. The mutex guards
 * the queue and the stop flag, and is released while a task or the `done` test runs, so both may
 * call Post or Stop without deadlock.
 */
#include "ThreadRunLoop.h"

namespace RunLoop {

std::shared_ptr<ThreadRunLoop> ThreadRunLoop::CurrentShared() {
    thread_local const std::shared_ptr<ThreadRunLoop> loop = std::make_shared<ThreadRunLoop>();
    return loop;
}

ThreadRunLoop& ThreadRunLoop::Current() {
    return *CurrentShared();
}

void ThreadRunLoop::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_one();
}

void ThreadRunLoop::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
    }
    posted_.notify_one();
}

ThreadRunLoop::RunResult ThreadRunLoop::RunUntil(Clock::time_point deadline,
                                                 const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (done) {
            lock.unlock();
            const bool finished = done();
            lock.lock();
            if (finished) {
                return RunResult::Done;
            }
        }
        // The flag stays set until a run consumes it here, so a Stop made before RunUntil is not
        // lost. A true `done` wins over it and leaves it set.
        if (stopRequested_) {
            stopRequested_ = false;
            return RunResult::Stopped;
        }
        if (Clock::now() >= deadline) {
            return RunResult::TimedOut;
        }
        if (tasks_.empty()) {
            // A wake may be spurious or come from Stop, so every condition is tested again.
            posted_.wait_until(lock, deadline);
            continue;
        }
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace RunLoop
