/*
 * Runs posted tasks one at a time on a single worker thread, taking the earliest due time first.
 * The object and the worker share ownership of the queue, whose mutex guards the tasks and the
 * stopping flag. Tasks run with that mutex released, so a task may post further tasks.
 */
#include "SimExecutor.h"

namespace Simulator {

SimExecutor::SimExecutor() : queue_(std::make_shared<Queue>()) {
    thread_ = std::thread([queue = queue_] { Run(queue); });
}

// Tasks that have not started are dropped. If a task destroys the executor, this runs on the
// worker itself, which cannot join itself and is detached instead.
SimExecutor::~SimExecutor() {
    {
        std::lock_guard<std::mutex> lock(queue_->mutex);
        queue_->stopping = true;
        queue_->tasks.clear();
    }
    queue_->changed.notify_all();
    if (std::this_thread::get_id() == thread_.get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void SimExecutor::PostAfter(std::chrono::microseconds delay, std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(queue_->mutex);
        queue_->tasks.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    queue_->changed.notify_all();
}

void SimExecutor::Run(const std::shared_ptr<Queue>& queue) {
    std::unique_lock<std::mutex> lock(queue->mutex);
    while (!queue->stopping) {
        if (queue->tasks.empty()) {
            queue->changed.wait(lock);
            continue;
        }
        const auto due = queue->tasks.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            queue->changed.wait_until(lock, due);
            continue;
        }
        std::function<void()> task = std::move(queue->tasks.begin()->second);
        queue->tasks.erase(queue->tasks.begin());
        lock.unlock();
        task();
        task = nullptr; // what the task holds goes before the next one, not at the end
        lock.lock();
    }
}

} // namespace Simulator
