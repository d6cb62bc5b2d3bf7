#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "MainLoop.h"

namespace Application {

// A timer whose action runs on the main loop, once or repeating at its interval. Made,
// cancelled and destroyed on the main thread; after Cancel or destruction the action does
// not run again, not even when its expiry was already queued.
class MainLoopTimer {
public:
    enum class Repeat {
        Once,
        Repeating
    };

    MainLoopTimer(MainLoop& loop, std::chrono::steady_clock::duration interval, Repeat repeat,
                  std::function<void()> action);
    ~MainLoopTimer();
    MainLoopTimer(const MainLoopTimer&) = delete;
    MainLoopTimer& operator=(const MainLoopTimer&) = delete;

    void Cancel();
    bool IsActive() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace Application
