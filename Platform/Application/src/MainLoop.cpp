/*
 * Wraps a Boost.Asio io_context whose stopped flag is the only record of termination.
 */
#include "MainLoop.h"

#include <boost/asio/post.hpp>

namespace Application {

// The guard keeps run from returning when the queue is empty.
MainLoop::MainLoop() : keepRunning_(boost::asio::make_work_guard(context_)) {}

void MainLoop::Post(std::function<void()> work) {
    boost::asio::post(context_, std::move(work));
}

void MainLoop::Run() {
    context_.run();
}

bool MainLoop::RunFor(std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!context_.stopped() && std::chrono::steady_clock::now() < deadline) {
        context_.run_until(deadline);
    }
    // Reaching the deadline does not stop the context, so this tells the two endings apart.
    return context_.stopped();
}

void MainLoop::Terminate() {
    context_.stop();
}

bool MainLoop::IsTerminated() const {
    return context_.stopped();
}

boost::asio::io_context& MainLoop::Context() {
    return context_;
}

} // namespace Application
