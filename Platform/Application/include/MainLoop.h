#pragma once

#include <chrono>
#include <functional>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace Application {

// The application's main thread: the thread that calls Run handles every posted work item
// and every timer, one at a time, in the order they became due.
class MainLoop {
public:
    MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Queues the work for the main thread; callable from any thread. Items posted from one
    // thread run in the order they were posted.
    void Post(std::function<void()> work);
    // Handles work until Terminate; work still queued then is dropped.
    void Run();
    // Handles work until Terminate or until the time has passed; true when it was
    // terminated. Tests use it so that no wait is unbounded.
    bool RunFor(std::chrono::steady_clock::duration limit);
    // Ends Run from any thread, also from a work item.
    void Terminate();
    bool IsTerminated() const;

    // For the stand-ins that wait for sockets and timers on the main thread.
    boost::asio::io_context& Context();

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keepRunning_;
};

} // namespace Application
