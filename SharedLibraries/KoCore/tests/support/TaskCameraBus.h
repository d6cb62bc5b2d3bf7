#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SimulatedCamera.h"
#include "SimulatedCameraBus.h"
#include "TaskRunner.h"
#include "TunnelHttpServer.h"

// The simulated camera in application mode running the tasks it is given, on a bus of its
// own, with a loopback HTTP server as the camera's internet.
class TaskCameraBus {
public:
    // Polling in milliseconds, so that no exchange waits long.
    static constexpr char kQuickPolling[] =
        R"("MtpPollingIntervalTime": 5, "MtpPollingTimeoutTime": 2)";

    explicit TaskCameraBus(const std::string& settings = kQuickPolling);

    // Plugs the camera with a task runner of that script and starts browsing. A tunnelled
    // exchange that goes `networkIdleLimit` without data fails its step.
    void Plug(const Simulator::TaskRunnerScript& script = {},
              std::chrono::milliseconds networkIdleLimit = std::chrono::seconds(10));

    // After an unplug: the camera, with the same task runner, on the bus again; false when
    // the camera browser did not see it back within ten seconds.
    bool Replug();
    // Waits (bounded) until the camera browser lists the camera and nothing else.
    bool WaitUntilBrowsed();

    Simulator::SimulatedCamera& Camera() { return *camera_; }
    Simulator::TaskRunner& Runner() { return *runner_; }
    Simulator::TunnelHttpServer& Internet() { return internet_; }
    SimulatedCameraBus& Bus() { return bus_; }

    // A task of these step lines.
    static std::vector<unsigned char> Task(const std::string& steps);
    // A fetch step of the internet's body of `size` bytes at `path`, which it routes.
    std::string Fetch(const std::string& path, std::uint64_t size);
    // An upload step to the internet at `path`, which answers it with `status`.
    std::string Upload(const std::string& path, std::uint64_t size, int status = 200);

    // What the camera read from the host, in order: each IDCP command ("Bye", "StartTask",
    // "Notify id=1 status=1 reason=1", "SendData id=1", ...) and "close" for the end of a
    // PTP session.
    std::vector<std::string> Wire();
    // The task runner's lines ("task step fetch passed 1024 bytes", ...), in order.
    std::vector<std::string> TaskLines();
    // Polls for at most ten seconds.
    static bool Eventually(const std::function<bool()>& holds);

private:
    SimulatedCameraBus bus_;
    Simulator::TunnelHttpServer internet_;
    std::shared_ptr<Simulator::TaskRunner> runner_;
    std::shared_ptr<Simulator::SimulatedCamera> camera_;
};
