#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace Simulator {

// One thread that runs tasks in order of their due time: everything a simulated device
// does runs here, one task at a time, so its handlers need no locks of their own.
class SimExecutor {
public:
    SimExecutor();
    ~SimExecutor(); // drops the tasks not yet due and joins the thread

    SimExecutor(const SimExecutor&) = delete;
    SimExecutor& operator=(const SimExecutor&) = delete;

    void Post(std::function<void()> task) {
        PostAfter(std::chrono::milliseconds(0), std::move(task));
    }
    void PostAfter(std::chrono::microseconds delay, std::function<void()> task);
    bool IsCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace Simulator
