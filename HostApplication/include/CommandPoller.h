#pragma once

#include <functional>
#include <string>

#include "MainLoop.h"
#include "SharedDatabases.h"

// The host's side of the command database: each poll takes every waiting request and, once
// they are deleted from the file, queues them on the main loop in row order.
class CommandPoller {
public:
    using Dispatch = std::function<void(const std::string& page, const std::string& request)>;

    CommandPoller(Application::MainLoop& mainLoop, CommandDatabase commands, Dispatch dispatch);

    // One poll; never creates the file. Requests whose deletion failed stay in the file for
    // the next poll and are not queued now.
    void CheckDatabase();

private:
    Application::MainLoop& mainLoop_;
    const CommandDatabase commands_;
    Dispatch dispatch_;
};
