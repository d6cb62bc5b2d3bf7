#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "SpawnedProgram.h"

// Where the page's frames go and its answers come from: the browser's native-messaging
// channel to the extension's handler.
class PageChannel {
public:
    virtual ~PageChannel() = default;

    virtual bool Send(const nlohmann::json& frame) = 0;

    enum class Received {
        Frame,
        Nothing,
        // The handler ended its output or wrote what is not a frame of JSON.
        Closed
    };
    // Waits up to the limit for the next frame.
    virtual Received Receive(std::chrono::milliseconds limit, nlohmann::json& frame) = 0;
};

// The extension's message handler started as a browser starts a native-messaging host: its
// standard input and output are our pipes, we are its parent (the browser the host then
// watches), and it runs in a process group of its own, so that a terminal's interrupt
// reaches the page and not the handler.
class HandlerConnection : public PageChannel {
public:
    HandlerConnection(const std::string& handlerPath,
                      const std::vector<std::pair<std::string, std::string>>& environment,
                      const std::string& errorFile = "");
    // Ends the handler's input and waits for it to end, then stops it if it has not.
    ~HandlerConnection();
    HandlerConnection(const HandlerConnection&) = delete;
    HandlerConnection& operator=(const HandlerConnection&) = delete;

    bool Started() const { return handler_.Started(); }

    bool Send(const nlohmann::json& frame) override;
    Received Receive(std::chrono::milliseconds limit, nlohmann::json& frame) override;

private:
    SpawnedProgram handler_;
    bool closed_ = false;
};
