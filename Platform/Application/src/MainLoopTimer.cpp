/*
 * Runs an action from a steady_timer whose state is shared, so an expiry still queued can outlive
 * the timer object. Each wait holds a weak reference and checks the active flag before firing, and
 * a repeating timer schedules its next wait from within Fire.
 */
#include "MainLoopTimer.h"

#include <boost/asio/steady_timer.hpp>

namespace Application {

struct MainLoopTimer::State : std::enable_shared_from_this<MainLoopTimer::State> {
    State(MainLoop& loop, std::chrono::steady_clock::duration interval, Repeat repeat,
          std::function<void()> action)
        : timer(loop.Context()), interval(interval), repeat(repeat), action(std::move(action)) {}

    void Schedule(std::chrono::steady_clock::time_point due) {
        timer.expires_at(due);
        timer.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
            const std::shared_ptr<State> self = weak.lock();
            if (!error && self != nullptr && self->active) {
                self->Fire();
            }
        });
    }

    void Fire() {
        if (repeat == Repeat::Once) {
            active = false;
        } else {
            // A loop that fell behind goes on from now instead of firing to catch up.
            const auto now = std::chrono::steady_clock::now();
            // With a 10 ms interval and an expiry at 100, handling it at 103 gives 110; handling
            // it at 125 gives 135. Scheduling before the action lets a Cancel inside the action
            // reach the new wait.
            const auto next = timer.expiry() + interval;
            Schedule(next > now ? next : now + interval);
        }
        // The action may destroy its own timer; this keeps the state and the running function
        // alive until it returns.
        const std::shared_ptr<State> keepAlive = shared_from_this();
        action();
    }

    boost::asio::steady_timer timer;
    std::chrono::steady_clock::duration interval;
    Repeat repeat;
    std::function<void()> action;
    bool active = true;
};

MainLoopTimer::MainLoopTimer(MainLoop& loop, std::chrono::steady_clock::duration interval,
                             Repeat repeat, std::function<void()> action)
    : state_(std::make_shared<State>(loop, interval, repeat, std::move(action))) {
    // Not done in State's constructor, where weak_from_this would still be empty.
    state_->Schedule(std::chrono::steady_clock::now() + interval);
}

MainLoopTimer::~MainLoopTimer() {
    Cancel();
}

void MainLoopTimer::Cancel() {
    // The flag is needed besides the cancel, which cannot recall a handler already queued without
    // an error.
    state_->active = false;
    state_->timer.cancel();
}

bool MainLoopTimer::IsActive() const {
    return state_->active;
}

} // namespace Application
