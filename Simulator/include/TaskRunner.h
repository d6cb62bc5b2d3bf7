#pragma once

#include "IdcpCameraMessages.h"
#include "IdcpPeer.h"
#include "SimTask.h"

#include <functional>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Simulator {

class HttpResponseReader;

// How the camera answers; the rest of its behaviour is the task's.
struct TaskRunnerScript {
    // Result codes for the next StartTask requests, in order; 0 (accepted) after them.
    std::vector<int> startTaskAnswers;
    // Result codes for the next CancelTask requests, in order; 0 (cancelled) after them.
    std::vector<int> cancelTaskAnswers;
    // The camera ends the exchange with a Bye of its own after a task completed.
    bool byeAfterTask = false;
};

// The camera's IDCP peer in application mode: it answers ProxyHello with a DeviceHello
// (REST-like 1.0, TCPT 1), StartTask and CancelTask as scripted, and runs an accepted task
// on a thread of its own, tunnelling its connections through the host. The task ends with
// its Complete, a CancelTask answered 0, the host's Bye (which also drops what the host has
// not taken yet: that exchange is over), or the camera leaving; every step's outcome goes to
// the camera's trace ("task step fetch passed 33554432 bytes").
class TaskRunner : public IdcpPeer {
public:
    // A tunnelled exchange that goes `networkIdleLimit` without data or close fails its step.
    explicit TaskRunner(TaskRunnerScript script = {},
                        std::chrono::milliseconds networkIdleLimit = std::chrono::seconds(30));
    ~TaskRunner() override; // stops the task and waits for its thread

    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    void OnHostMessage(const Usb::Bytes& message, IdcpCameraOutbox& outbox) override;
    void OnMessageTaken() override;
    void OnCameraGone() override;

    bool TaskRunning() const;
    // False when a task still runs after `limit`.
    bool WaitUntilNoTask(std::chrono::milliseconds limit) const;

private:
    struct Tunnel {
        Usb::Bytes pending; // from the network, not yet read by the task
        bool closed = false;
        bool failed = false;
        bool anyData = false;
    };
    struct Outcome {
        bool passed;
        std::string text;
    };
    enum class ExchangeEnd {
        Closed,
        Failed,
        TimedOut,
        Stopped
    };
    void HandleStartTask(const IIdcpCommand& command, IdcpCameraOutbox& outbox);
    void HandleCancelTask(const IIdcpCommand& command, IdcpCameraOutbox& outbox);
    void HandleTunnelData(const IIdcpCommand& command);
    void HandleNotify(const IIdcpCommand& command);
    void StopTaskLocked(const std::string& why);
    void JoinTask();

    void Run(SimTask task);
    bool RunStep(const SimTaskStep& step, int& onFailure, Outcome& outcome);
    Outcome Fetch(const SimTaskStep& step);
    Outcome Upload(const SimTaskStep& step);
    void Finish(int code);

    bool Send(Usb::Bytes message);
    void TraceTask(const std::string& text);
    bool Stopped() const;
    std::uint32_t OpenTunnel(const SimTaskStep& step, const std::string& request);
    void CloseTunnel(std::uint32_t id);
    bool WaitForRoom(std::uint32_t id);
    // Reads the response until the connection ends and closes the tunnel; false with the
    // reason when there is no response to judge.
    bool AwaitResponse(std::uint32_t id, HttpResponseReader& reader,
                       const std::function<void()>& afterData, std::string& problem);
    ExchangeEnd ReadResponse(std::uint32_t id, HttpResponseReader& reader,
                             const std::function<void()>& afterData);

    const std::chrono::milliseconds networkIdleLimit_;
    IdcpCameraMessages messages_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<int> startTaskAnswers_;
    std::deque<int> cancelTaskAnswers_;
    const bool byeAfterTask_;
    IdcpCameraOutbox* outbox_ = nullptr; // the camera's, until it goes
    bool running_ = false;
    bool stop_ = false;
    std::map<std::uint32_t, Tunnel> tunnels_;
    std::uint32_t nextTunnelId_ = 1;

    std::mutex threadMutex_; // taken before mutex_ when both are needed
    std::thread thread_;
};

} // namespace Simulator
