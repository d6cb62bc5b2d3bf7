/*
 * Plays the camera in tests: each host message is decoded, the type of the command picks the
 * answer, and messages_ encodes it. The answers come from state scripted beforehand, namely the
 * protocol list, a switch for the hello and a queue for each of the two task requests. mutex_
 * guards that state and the recorded request ids. The builders and readers of single messages go
 * straight to messages_ without the lock.
 */
#include "FakeIdcpCamera.h"

#include "IdbpHelloCommands.h"
#include "RestLikeRequestCommands.h"
#include "TcptCommands.h"

FakeIdcpCamera::FakeIdcpCamera() : protocols_(Simulator::IdcpCameraMessages::CameraProtocols()) {}

void FakeIdcpCamera::ListProtocols(const Protocols& protocols) {
    std::lock_guard<std::mutex> lock(mutex_);
    protocols_ = protocols;
}

void FakeIdcpCamera::IgnoreProxyHello() {
    std::lock_guard<std::mutex> lock(mutex_);
    answersProxyHello_ = false;
}

void FakeIdcpCamera::AnswerStartTask(int statusCode, int resultCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    startTaskAnswers_.push_back(TaskAnswer{statusCode, resultCode});
}

void FakeIdcpCamera::AnswerCancelTask(int statusCode, int resultCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelTaskAnswers_.push_back(TaskAnswer{statusCode, resultCode});
}

// The caller must hold mutex_, as this changes a queue that the scripting methods fill. With just
// {503, 2} queued, the first call returns that and the second {200, 0}.
FakeIdcpCamera::TaskAnswer FakeIdcpCamera::nextAnswer(std::deque<TaskAnswer>& answers) {
    TaskAnswer answer{200, 0};
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    return answer;
}

// The result code, after the status when that is not 200.
std::string FakeIdcpCamera::answerText(const TaskAnswer& answer) {
    // {200, 10} becomes "10" and {503, 10} becomes "503/10".
    const std::string result = std::to_string(answer.resultCode);
    return answer.statusCode == 200 ? result : std::to_string(answer.statusCode) + "/" + result;
}

std::vector<FakeIdcpCamera::Bytes> FakeIdcpCamera::Receive(const Bytes& message,
                                                           std::vector<std::string>* names) {
    // Stands in when the caller passes no vector, so the branches below can add names without a
    // null check.
    std::vector<std::string> ignored;
    std::vector<std::string>& answerNames = names != nullptr ? *names : ignored;
    // Owns the decoded command until the method returns; the request pointers below point into it
    // and are still used after the lock is released.
    const XpSharedPtr<IIdcpCommand> command = messages_.Decode(message);
    std::unique_lock<std::mutex> lock(mutex_);
    if (dynamic_cast<IdbpProxyHelloCommand*>(command.get()) != nullptr) {
        if (!answersProxyHello_) {
            return {};
        }
        // Copied under the lock, so ListProtocols may replace the list while the hello is being
        // built.
        const Protocols protocols = protocols_;
        lock.unlock();
        answerNames.push_back("DeviceHello");
        return {messages_.DeviceHello(protocols)};
    }
    if (const RestLikeStartTaskRequestCommand* request =
            dynamic_cast<RestLikeStartTaskRequestCommand*>(command.get())) {
        // Noted before the answer is chosen, so a request that goes unanswered still shows up in
        // StartTaskIds.
        startTaskIds_.push_back(request->GetRequestID());
        const TaskAnswer answer = nextAnswer(startTaskAnswers_);
        lock.unlock();
        // The scripted answer is used up, but neither a message nor a name is added, which keeps
        // the two lists the same length.
        if (answer.statusCode == 0) {
            return {};
        }
        answerNames.push_back("StartTask answer " + answerText(answer));
        return {messages_.StartTaskResponse(request->GetRequestID(), answer.statusCode,
                                            answer.resultCode)};
    }
    if (const RestLikeCancelTaskRequestCommand* request =
            dynamic_cast<RestLikeCancelTaskRequestCommand*>(command.get())) {
        // A status of 0 has no special meaning here: it is sent like any other.
        const TaskAnswer answer = nextAnswer(cancelTaskAnswers_);
        lock.unlock();
        answerNames.push_back("CancelTask answer " + answerText(answer));
        return {messages_.CancelTaskResponse(request->GetRequestID(), answer.statusCode,
                                             answer.resultCode)};
    }
    return {};
}

FakeIdcpCamera::Bytes FakeIdcpCamera::Bye(ByeReason reason) {
    return messages_.Bye(reason);
}

FakeIdcpCamera::Bytes FakeIdcpCamera::DeviceHello(const Protocols& protocols) {
    return messages_.DeviceHello(protocols);
}

FakeIdcpCamera::Bytes FakeIdcpCamera::Progress(int status, int percent) {
    return messages_.Progress(status, percent);
}

FakeIdcpCamera::Bytes FakeIdcpCamera::Complete(int resultCode) {
    return messages_.Complete(resultCode);
}

FakeIdcpCamera::Bytes FakeIdcpCamera::Connect(std::uint32_t id, const std::string& host,
                                              std::uint16_t port) {
    return messages_.Connect(id, host, port);
}

FakeIdcpCamera::Bytes FakeIdcpCamera::SendData(std::uint32_t id, const Bytes& data) {
    return messages_.SendData(id, data);
}

FakeIdcpCamera::Bytes FakeIdcpCamera::Disconnect(std::uint32_t id) {
    return messages_.Disconnect(id);
}

FakeIdcpCamera::Notify FakeIdcpCamera::ReadNotify(const Bytes& message) {
    const XpSharedPtr<IIdcpCommand> command = messages_.Decode(message);
    const TcptNotifyCommand* notify = dynamic_cast<TcptNotifyCommand*>(command.get());
    if (notify == nullptr) {
        return Notify{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    }
    return Notify{notify->GetId(), notify->GetStatus(),
                  static_cast<std::uint32_t>(notify->GetReason())};
}

// On false, id and data keep the values the caller gave them.
bool FakeIdcpCamera::ReadSendData(const Bytes& message, std::uint32_t& id, Bytes& data) {
    const XpSharedPtr<IIdcpCommand> command = messages_.Decode(message);
    const TcptSendDataCommand* sendData = dynamic_cast<TcptSendDataCommand*>(command.get());
    if (sendData == nullptr) {
        return false;
    }
    id = sendData->GetId();
    data = sendData->GetData();
    return true;
}

std::string FakeIdcpCamera::Name(const Bytes& message) {
    // The decoded command is a temporary that lives to the end of this statement, long enough for
    // Name to read through the raw pointer.
    return Simulator::IdcpCameraMessages::Name(messages_.Decode(message).get());
}

std::vector<std::uint16_t> FakeIdcpCamera::StartTaskIds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return startTaskIds_;
}
