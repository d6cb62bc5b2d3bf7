/*
 * Acts as the camera side of the message protocol and runs a scripted task of fetches, uploads,
 * progress reports and waits. Host commands arrive through OnHostMessage; a start command parses
 * the task and gives it to a single worker thread. That thread sends requests through numbered
 * tunnels and sleeps on changed_ until the host handlers deliver data, a close or a stop. mutex_
 * guards the state both sides share, while threadMutex_ guards starting and joining the worker and
 * is taken first. mutex_ must be free during a join, because the worker needs it to finish.
 */
#include "TaskRunner.h"

#include "HttpResponseReader.h"
#include "RestLikeRequestCommands.h"
#include "TcptCommands.h"

#include <algorithm>

namespace Simulator {
namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusRefused = 400;
constexpr int kTaskRefused = 100;
constexpr int kDefaultFailureCode = 500;
// An upload of 1300000 bytes goes out as chunks of 524288, 524288 and 251424.
constexpr std::size_t kUploadChunkBytes = 512 * 1024;
// Upload chunks waiting for the host at most; the rest are made as the host takes them.
constexpr std::size_t kMaxWaitingMessages = 4;

// Takes the next scripted answer; 0 means to act normally and is also what an exhausted script
// gives. Answers 0 and 7 accept the first request, turn down the second with 7 and accept the
// rest.
int NextAnswer(std::deque<int>& answers) {
    if (answers.empty()) {
        return 0;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

// Reports a percentage of `total` each time it crosses a multiple of 10: 0 at once,
// 100 when `total` is reached.
class TenthsReporter {
public:
    TenthsReporter(std::uint64_t total, std::function<void(int)> report)
        : total_(total), report_(std::move(report)) {
        Update(0);
    }
    // One call can report several steps: with a total of 250, going from 0 to 60 reports 10 and
    // 20. The products are formed in long double because a 64-bit one could overflow for a huge
    // total. The last step compares whole numbers, so rounding cannot announce 100 early. A total
    // of 0 reports all steps from the constructor.
    void Update(std::uint64_t done) {
        while (nextTenth_ < 10 ? static_cast<long double>(done) * 10 >=
                                     static_cast<long double>(nextTenth_) * total_
                               : nextTenth_ == 10 && done >= total_) {
            report_(static_cast<int>(nextTenth_ * 10));
            ++nextTenth_;
        }
    }

private:
    const std::uint64_t total_;
    const std::function<void(int)> report_;
    std::uint64_t nextTenth_ = 0;
};

// Why an exchange that ended gave no response. The host reports a failed connect and a
// connection the server closed alike, so only the absence of any data tells them apart.
std::string NoResponse(bool failed, bool anyData) {
    if (!anyData) {
        return failed ? "connect failed" : "no response";
    }
    return "malformed response";
}

std::string EndpointText(const SimTaskStep& step) {
    return step.host + ":" + std::to_string(step.port);
}

} // namespace

TaskRunner::TaskRunner(TaskRunnerScript script, std::chrono::milliseconds networkIdleLimit)
    : networkIdleLimit_(networkIdleLimit),
      startTaskAnswers_(script.startTaskAnswers.begin(), script.startTaskAnswers.end()),
      cancelTaskAnswers_(script.cancelTaskAnswers.begin(), script.cancelTaskAnswers.end()),
      byeAfterTask_(script.byeAfterTask) {}

// Joins the worker, since destroying a joinable std::thread ends the program.
TaskRunner::~TaskRunner() {
    OnCameraGone();
}

// Traces each message before acting on it, including one that does not decode.
void TaskRunner::OnHostMessage(const Usb::Bytes& message, IdcpCameraOutbox& outbox) {
    const XpSharedPtr<IIdcpCommand> command = messages_.Decode(message);
    std::string name = IdcpCameraMessages::Name(command.get());
    if (const auto* notify = dynamic_cast<const TcptNotifyCommand*>(command.get())) {
        name += " id=" + std::to_string(notify->GetId()) +
                " status=" + std::to_string(notify->GetStatus()) +
                " reason=" + std::to_string(notify->GetReason());
    } else if (const auto* data = dynamic_cast<const TcptSendDataCommand*>(command.get())) {
        name += " id=" + std::to_string(data->GetId());
    }
    TraceEntry entry;
    entry.event = "idcp-host-command";
    entry.length = static_cast<std::uint32_t>(message.size());
    entry.detail = name;
    outbox.Trace(std::move(entry));
    if (command.get() == nullptr) {
        return;
    }
    if (name == "ProxyHello") {
        outbox.QueueMessage(messages_.DeviceHello(IdcpCameraMessages::CameraProtocols()));
    } else if (name == "StartTask") {
        HandleStartTask(*command, outbox);
    } else if (name == "CancelTask") {
        HandleCancelTask(*command, outbox);
    } else if (name == "Bye") {
        std::lock_guard<std::mutex> lock(mutex_);
        StopTaskLocked("host bye");
        // Done under the same lock as the stop, so the worker cannot queue another message in
        // between.
        outbox.DropWaitingMessages();
    } else if (name.rfind("SendData", 0) == 0) {
        // The name has the id and other details appended by now, hence the match on its start.
        HandleTunnelData(*command);
    } else if (name.rfind("Notify", 0) == 0) {
        HandleNotify(*command);
    }
}

// Stops and joins the old task before the answer is decided, so even a refused start ends it. A
// scripted answer such as 7 is sent with status 200 and starts nothing; a script that does not
// parse gets status 400 and code 100.
void TaskRunner::HandleStartTask(const IIdcpCommand& command, IdcpCameraOutbox& outbox) {
    const auto& request = dynamic_cast<const RestLikeStartTaskRequestCommand&>(command);
    std::lock_guard<std::mutex> threadLock(threadMutex_);
    int answer = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = NextAnswer(startTaskAnswers_);
        StopTaskLocked("new task");
    }
    // The block above has released mutex_, which the old worker needs to reach its end.
    JoinTask();
    int status = kStatusOk;
    SimTask task;
    std::string error;
    const std::vector<unsigned char>& text = request.GetXPD2FormatText();
    if (answer == 0 && !ParseSimTask(std::string(text.begin(), text.end()), task, error)) {
        status = kStatusRefused;
        answer = kTaskRefused;
        TraceEntry entry;
        entry.event = "task";
        entry.detail = "task refused: " + error;
        outbox.Trace(std::move(entry));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    outbox_ = &outbox;
    // Queued before the worker exists, so the host sees the answer ahead of anything the task
    // sends.
    outbox.QueueMessage(messages_.StartTaskResponse(request.GetRequestID(), status, answer));
    if (status != kStatusOk || answer != 0) {
        return;
    }
    // Cleared only after the join; earlier, the old worker could miss its stop and carry on.
    stop_ = false;
    running_ = true;
    tunnels_.clear();
    thread_ = std::thread(&TaskRunner::Run, this, std::move(task));
}

// A nonzero scripted answer leaves the task running. Otherwise the task is stopped but not joined;
// as Send refuses once stop_ is set, nothing from it follows the response.
void TaskRunner::HandleCancelTask(const IIdcpCommand& command, IdcpCameraOutbox& outbox) {
    const auto& request = dynamic_cast<const RestLikeCancelTaskRequestCommand&>(command);
    std::lock_guard<std::mutex> lock(mutex_);
    const int answer = NextAnswer(cancelTaskAnswers_);
    if (answer == 0) {
        StopTaskLocked("cancelled");
    }
    outbox.QueueMessage(messages_.CancelTaskResponse(request.GetRequestID(), kStatusOk, answer));
}

void TaskRunner::HandleTunnelData(const IIdcpCommand& command) {
    const auto& data = dynamic_cast<const TcptSendDataCommand&>(command);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto tunnel = tunnels_.find(data.GetId());
    // Data for a tunnel that has ended or was already erased is dropped.
    if (tunnel == tunnels_.end() || tunnel->second.closed || tunnel->second.failed) {
        return;
    }
    Usb::Bytes& pending = tunnel->second.pending;
    pending.insert(pending.end(), data.GetData().begin(), data.GetData().end());
    tunnel->second.anyData = true;
    changed_.notify_all();
}

void TaskRunner::HandleNotify(const IIdcpCommand& command) {
    const auto& notify = dynamic_cast<const TcptNotifyCommand&>(command);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto tunnel = tunnels_.find(notify.GetId());
    if (tunnel == tunnels_.end()) {
        return;
    }
    // Status 0 with the closed reason is an orderly end; other combinations count as a failure.
    // Data still pending is kept, and ReadResponse hands it out before it looks at these flags.
    if (notify.GetStatus() == 0 && notify.GetReason() == TCPT_NOTIFY_REASON_CLOSED) {
        tunnel->second.closed = true;
    } else {
        tunnel->second.failed = true;
    }
    changed_.notify_all();
}

void TaskRunner::OnMessageTaken() {
    // The lock matters although no member changes here. Without it the wake-up could fall between
    // the test in WaitForRoom and its sleep, and be lost.
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
}

// Clears the outbox pointer under mutex_, so the worker cannot reach the camera after that.
// Joining with threadMutex_ held is possible because the worker does not take it.
void TaskRunner::OnCameraGone() {
    std::lock_guard<std::mutex> threadLock(threadMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        StopTaskLocked("camera gone");
        outbox_ = nullptr;
    }
    JoinTask();
}

// Needs mutex_ held. It just raises the flag and wakes the waiters; the worker ends at its next
// check. A second stop returns early, so the trace keeps the first reason.
void TaskRunner::StopTaskLocked(const std::string& why) {
    if (!running_ || stop_) {
        return;
    }
    stop_ = true;
    changed_.notify_all();
    if (outbox_ != nullptr) {
        TraceEntry entry;
        entry.event = "task";
        entry.detail = "task stopped: " + why;
        outbox_->Trace(std::move(entry));
    }
}

void TaskRunner::JoinTask() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool TaskRunner::TaskRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool TaskRunner::WaitUntilNoTask(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return !running_; });
}

// Runs the steps in order until one fails, a Complete step is met or the task is stopped. After an
// OnFailure step with code 7, a failing fetch completes the task with 7 instead of 500. Without a
// Complete step, success is reported as 0.
void TaskRunner::Run(SimTask task) {
    TraceTask("task started with " + std::to_string(task.steps.size()) + " steps");
    int onFailure = kDefaultFailureCode;
    bool completed = false;
    for (const SimTaskStep& step : task.steps) {
        Outcome outcome{true, ""};
        const bool goesOn = RunStep(step, onFailure, outcome);
        // Tested before the outcome is traced, so a step cut short by a stop is not shown as
        // failed.
        if (Stopped()) {
            break;
        }
        const std::string name = SimTaskStepName(step.kind);
        TraceTask("task step " + name + (outcome.passed ? " passed" : " failed:") +
                  (outcome.text.empty() ? "" : " " + outcome.text));
        if (!outcome.passed) {
            Finish(onFailure);
            completed = true;
            break;
        }
        if (!goesOn) {
            Finish(step.code);
            completed = true;
            break;
        }
    }
    if (!completed && !Stopped()) {
        Finish(0);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    tunnels_.clear();
    changed_.notify_all();
}

// Returns false just for Complete, which ends the task with its own code. OnFailure changes the
// code used by later failures.
bool TaskRunner::RunStep(const SimTaskStep& step, int& onFailure, Outcome& outcome) {
    switch (step.kind) {
    case SimTaskStep::Kind::Fetch:
        outcome = Fetch(step);
        return true;
    case SimTaskStep::Kind::Upload:
        outcome = Upload(step);
        return true;
    case SimTaskStep::Kind::Progress:
        Send(messages_.Progress(step.progressStatus, step.percent, "task", 0));
        outcome.text = std::string(SimTaskProgressName(step.progressStatus)) + " " +
                       std::to_string(step.percent);
        return true;
    case SimTaskStep::Kind::Wait: {
        std::unique_lock<std::mutex> lock(mutex_);
        // Messages and tunnel events also signal changed_; the predicate keeps them from cutting
        // the wait short.
        changed_.wait_for(lock, std::chrono::milliseconds(step.milliseconds),
                          [this] { return stop_; });
        outcome.text = std::to_string(step.milliseconds) + " ms";
        return true;
    }
    case SimTaskStep::Kind::OnFailure:
        onFailure = step.code;
        outcome.text = std::to_string(step.code);
        return true;
    case SimTaskStep::Kind::Complete:
        break;
    }
    outcome.text = std::to_string(step.code);
    return false;
}

// Passes when the status is 200 and the body matches in size and digest, checked in that order.
// The reporter is built first, so progress 0 is queued before the connect.
TaskRunner::Outcome TaskRunner::Fetch(const SimTaskStep& step) {
    TenthsReporter progress(step.size, [this, &step](int percent) {
        Send(messages_.Progress(0, percent, step.path, static_cast<long long>(step.size)));
    });
    // ReadResponse waits for the tunnel to end and not for the end of the body, so the server is
    // asked to close.
    const std::string request = "GET " + step.path + " HTTP/1.1\r\nHost: " + EndpointText(step) +
                                "\r\nConnection: close\r\n\r\n";
    const std::uint32_t id = OpenTunnel(step, request);
    HttpResponseReader reader;
    std::string problem;
    if (!AwaitResponse(
            id, reader, [&] { progress.Update(std::min(reader.BodyBytes(), step.size)); },
            problem)) {
        return {false, problem};
    }
    if (reader.Status() != 200) {
        return {false, "status " + std::to_string(reader.Status())};
    }
    if (reader.BodyBytes() != step.size) {
        return {false,
                "size " + std::to_string(reader.BodyBytes()) + " of " + std::to_string(step.size)};
    }
    const std::string digest = reader.BodyDigestHex();
    // A plain text comparison, so the script must write the digest as BodyDigestHex does.
    if (digest != step.sha256) {
        return {false, "digest " + digest};
    }
    return {true, std::to_string(step.size) + " bytes"};
}

// Sends the head, then the body in chunks as the host makes room. A size of 0 sends just the head.
TaskRunner::Outcome TaskRunner::Upload(const SimTaskStep& step) {
    TenthsReporter progress(step.size, [this, &step](int percent) {
        Send(messages_.Progress(2, percent, step.path, static_cast<long long>(step.size)));
    });
    const std::string head = "POST " + step.path + " HTTP/1.1\r\nHost: " + EndpointText(step) +
                             "\r\nContent-Length: " + std::to_string(step.size) +
                             "\r\nConnection: close\r\n\r\n";
    const std::uint32_t id = OpenTunnel(step, head);
    std::uint64_t sent = 0;
    while (sent < step.size && WaitForRoom(id)) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(kUploadChunkBytes, step.size - sent));
        Usb::Bytes chunk(length);
        for (std::size_t i = 0; i < length; ++i) {
            // Depends on the offset in the whole body, so the content does not change with the
            // chunk size.
            chunk[i] = UploadPatternByte(sent + i);
        }
        Send(messages_.SendData(id, chunk));
        sent += length;
        progress.Update(sent);
    }
    // Read even if the loop ended early, so a server that refuses halfway is reported by its
    // status.
    HttpResponseReader reader;
    std::string problem;
    if (!AwaitResponse(
            id, reader, [] {}, problem)) {
        return {false, problem};
    }
    if (reader.Status() < 200 || reader.Status() > 299) {
        return {false, "status " + std::to_string(reader.Status())};
    }
    // An early 2xx answer does not make a partial upload pass.
    if (sent != step.size) {
        return {false, "sent " + std::to_string(sent) + " of " + std::to_string(step.size)};
    }
    return {true, std::to_string(step.size) + " bytes"};
}

void TaskRunner::Finish(int code) {
    Send(messages_.Complete(code));
    TraceTask("task complete " + std::to_string(code));
    if (byeAfterTask_) {
        Send(messages_.Bye(static_cast<ByeReason>(0)));
        TraceTask("task bye");
    }
}

// The test and the queueing share one lock, so nothing is queued once a stop has been set.
// Queueing here fixes the lock order: this mutex first, then the outbox's own.
bool TaskRunner::Send(Usb::Bytes message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_ || outbox_ == nullptr) {
        return false;
    }
    outbox_->QueueMessage(std::move(message));
    return true;
}

void TaskRunner::TraceTask(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (outbox_ != nullptr) {
        TraceEntry entry;
        entry.event = "task";
        entry.detail = text;
        outbox_->Trace(std::move(entry));
    }
}

bool TaskRunner::Stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

std::uint32_t TaskRunner::OpenTunnel(const SimTaskStep& step, const std::string& request) {
    std::uint32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextTunnelId_++;
        // Id 0 is skipped when the counter wraps: after 4294967295 comes 1.
        if (nextTunnelId_ == 0) {
            nextTunnelId_ = 1;
        }
        // Registered before Connect is sent, as the host's answer may come at once and would
        // otherwise find no tunnel.
        tunnels_[id] = Tunnel();
    }
    Send(messages_.Connect(id, step.host, step.port));
    Send(messages_.SendData(id, Usb::Bytes(request.begin(), request.end())));
    return id;
}

// Sends Disconnect only if the host has not reported an end, for example after a timeout. Erasing
// the entry makes late data for this id fall away.
void TaskRunner::CloseTunnel(std::uint32_t id) {
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto tunnel = tunnels_.find(id);
        open = tunnel != tunnels_.end() && !tunnel->second.closed && !tunnel->second.failed;
        tunnels_.erase(id);
    }
    if (open) {
        Send(messages_.Disconnect(id));
    }
}

// Gives false if the outbox stays full for the idle limit, or if the task, tunnel or camera has
// gone. Those ends also wake the wait, so they are tested again after it.
bool TaskRunner::WaitForRoom(std::uint32_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    const Tunnel& tunnel = tunnels_[id];
    return changed_.wait_for(lock, networkIdleLimit_,
                             [&] {
                                 return stop_ || tunnel.closed || tunnel.failed ||
                                        outbox_ == nullptr ||
                                        outbox_->WaitingMessages() < kMaxWaitingMessages;
                             }) &&
           !stop_ && !tunnel.closed && !tunnel.failed && outbox_ != nullptr;
}

// Expects problem to be empty on entry, as an empty text means success. A tunnel that failed after
// a complete head still passes here; the caller then judges status and size.
bool TaskRunner::AwaitResponse(std::uint32_t id, HttpResponseReader& reader,
                               const std::function<void()>& afterData, std::string& problem) {
    const ExchangeEnd end = ReadResponse(id, reader, afterData);
    bool anyData = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Must be read before CloseTunnel erases the entry.
        anyData = tunnels_[id].anyData;
    }
    CloseTunnel(id);
    if (end == ExchangeEnd::Stopped) {
        problem = "stopped";
    } else if (end == ExchangeEnd::TimedOut) {
        problem = "no data for " + std::to_string(networkIdleLimit_.count()) + " ms";
    } else if (reader.Malformed() || !reader.HeadComplete()) {
        problem = NoResponse(end == ExchangeEnd::Failed, anyData);
    }
    return problem.empty();
}

TaskRunner::ExchangeEnd TaskRunner::ReadResponse(std::uint32_t id, HttpResponseReader& reader,
                                                 const std::function<void()>& afterData) {
    std::unique_lock<std::mutex> lock(mutex_);
    Tunnel& tunnel = tunnels_[id];
    for (;;) {
        // The limit starts again each round, so a long transfer is fine as long as data keeps
        // coming.
        const bool woke = changed_.wait_for(lock, networkIdleLimit_, [&] {
            return stop_ || !tunnel.pending.empty() || tunnel.closed || tunnel.failed;
        });
        if (stop_) {
            return ExchangeEnd::Stopped;
        }
        if (!woke) {
            return ExchangeEnd::TimedOut;
        }
        // Pending data goes first: a close that arrives together with the last bytes must not lose
        // them.
        if (tunnel.pending.empty()) {
            return tunnel.failed ? ExchangeEnd::Failed : ExchangeEnd::Closed;
        }
        Usb::Bytes data;
        data.swap(tunnel.pending);
        // afterData may report progress through Send, which locks mutex_ and would deadlock if it
        // were still held. Releasing it also lets the host add data while the reader works.
        lock.unlock();
        reader.Feed(data.data(), data.size());
        afterData();
        lock.lock();
    }
}

} // namespace Simulator
