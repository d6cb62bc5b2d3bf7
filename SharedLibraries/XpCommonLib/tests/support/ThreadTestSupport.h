#pragma once

#include <chrono>
#include <future>
#include <thread>

#include "XpError.h"

// Generous bound for anything that should happen promptly; tests only ever assert that
// an outcome arrives before it, never that a wait lasted a minimum time.
constexpr std::chrono::seconds kPromptly{20};

// Runs one call on a thread of its own and returns its result.
template <class Call>
auto onOtherThread(Call call) {
    return std::async(std::launch::async, call).get();
}

// Repeats probe() until it returns true or kPromptly passes; true when it did.
template <class Probe>
bool eventually(Probe probe) {
    const auto giveUp = std::chrono::steady_clock::now() + kPromptly;
    while (!probe()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// True when the future's result arrives within kPromptly.
template <class T>
bool arrivesPromptly(std::future<T>& future) {
    return future.wait_for(kPromptly) == std::future_status::ready;
}

// True when another thread gets the object at once with tryTake(object); it gives the
// object straight back.
template <class Object, class TryTake>
bool otherThreadTakes(Object& object, TryTake tryTake) {
    return onOtherThread([&] {
        const bool taken = tryTake(object) == kXpErrSuccess;
        if (taken) {
            object.Unlock();
        }
        return taken;
    });
}
