#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace Simulator {

// One thread that runs tasks in order of their due time: everything a simulated device
// does runs here, one task at a time, so its handlers need no locks of their own.
class SimExecutor {
public:
    SimExecutor();
    // Drops the tasks not yet due and waits for the thread, except when a task of this very
    // executor destroys it: the thread then ends by itself after that task.
    ~SimExecutor();

    SimExecutor(const SimExecutor&) = delete;
    SimExecutor& operator=(const SimExecutor&) = delete;

    void Post(std::function<void()> task) {
        PostAfter(std::chrono::milliseconds(0), std::move(task));
    }
    void PostAfter(std::chrono::microseconds delay, std::function<void()> task);

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable changed;
        std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> tasks;
        bool stopping = false;
    };

    static void Run(const std::shared_ptr<Queue>& queue);

    const std::shared_ptr<Queue> queue_; // shared with the thread, which may outlive us
    std::thread thread_;
};

} // namespace Simulator
