#include "FakeIdcpCamera.h"

#include "BinaryArchiverByte.h"
#include "IdbpByeCommand.h"
#include "IdbpHelloCommands.h"
#include "RestLikeNotificationCommands.h"
#include "RestLikeRequestCommands.h"
#include "RestLikeResponseCommands.h"
#include "TcptCommands.h"

namespace {

constexpr std::uint16_t kRestLike10 = 0x0100;
constexpr std::uint16_t kTcpt1 = 1;

FakeIdcpCamera::Bytes save(IIdcpCommand& command) {
    FakeIdcpCamera::Bytes bytes;
    BinaryArchiveSerializerByte serializer(bytes);
    command.Save(serializer);
    return bytes;
}

} // namespace

FakeIdcpCamera::FakeIdcpCamera()
    : creator_(XpStringT<char>(CURRENT_IDCP_PROTOCOL_VERSION)),
      protocols_{{PROTOCOL_TYPE_REST_LIKE, kRestLike10}, {PROTOCOL_TYPE_TCPT, kTcpt1}} {}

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
    const std::string result = std::to_string(answer.resultCode);
    return answer.statusCode == 200 ? result : std::to_string(answer.statusCode) + "/" + result;
}

std::vector<FakeIdcpCamera::Bytes> FakeIdcpCamera::Receive(const Bytes& message,
                                                           std::vector<std::string>* names) {
    std::vector<std::string> ignored;
    std::vector<std::string>& answerNames = names != nullptr ? *names : ignored;
    const XpSharedPtr<IIdcpCommand> command = decode(message);
    std::unique_lock<std::mutex> lock(mutex_);
    if (dynamic_cast<IdbpProxyHelloCommand*>(command.get()) != nullptr) {
        if (!answersProxyHello_) {
            return {};
        }
        const Protocols protocols = protocols_;
        lock.unlock();
        answerNames.push_back("DeviceHello");
        return {DeviceHello(protocols)};
    }
    if (const RestLikeStartTaskRequestCommand* request =
            dynamic_cast<RestLikeStartTaskRequestCommand*>(command.get())) {
        startTaskIds_.push_back(request->GetRequestID());
        const TaskAnswer answer = nextAnswer(startTaskAnswers_);
        lock.unlock();
        if (answer.statusCode == 0) {
            return {};
        }
        answerNames.push_back("StartTask answer " + answerText(answer));
        return {taskResponse<RestLikeStartTaskResponseCommand>(request->GetRequestID(), answer)};
    }
    if (const RestLikeCancelTaskRequestCommand* request =
            dynamic_cast<RestLikeCancelTaskRequestCommand*>(command.get())) {
        const TaskAnswer answer = nextAnswer(cancelTaskAnswers_);
        lock.unlock();
        answerNames.push_back("CancelTask answer " + answerText(answer));
        return {taskResponse<RestLikeCancelTaskResponseCommand>(request->GetRequestID(), answer)};
    }
    return {};
}

FakeIdcpCamera::Bytes FakeIdcpCamera::Bye(ByeReason reason) {
    XpSharedPtr<IdbpByeCommand> bye = creator_.GetIdbpCommandCreator()->CreateByeCommand(reason);
    return save(*bye);
}

FakeIdcpCamera::Bytes FakeIdcpCamera::DeviceHello(const Protocols& protocols) {
    XpSharedPtr<IdbpDeviceHelloCommand> hello(
        creator_.GetIdbpCommandCreator()->Create(IDBP_COMMAND_TYPE_DEVICE_HELLO),
        XpSharedPtrDetail::tagDynamicCast());
    for (const auto& protocol : protocols) {
        hello->AddSupportedProtocol(protocol.first, protocol.second);
    }
    return save(*hello);
}

FakeIdcpCamera::Bytes FakeIdcpCamera::Progress(int status, int percent) {
    RestLikeProgressNotificationCommand progress;
    progress.SetVersion(kRestLike10);
    progress.SetName("photo");
    progress.SetStatus(status);
    progress.SetPercent(percent);
    progress.SetTotalSize(1024);
    progress.SetEstimatedTime(-1);
    return save(progress);
}

FakeIdcpCamera::Bytes FakeIdcpCamera::Complete(int resultCode) {
    RestLikeCompleteNotificationCommand complete;
    complete.SetVersion(kRestLike10);
    complete.SetResultCode(resultCode);
    return save(complete);
}

FakeIdcpCamera::Bytes FakeIdcpCamera::Connect(std::uint32_t id, const std::string& host,
                                              std::uint16_t port) {
    return save(*creator_.GetTcptCommandCreator()->CreateConnectCommand(id, port, host));
}

FakeIdcpCamera::Bytes FakeIdcpCamera::SendData(std::uint32_t id, const Bytes& data) {
    return save(*creator_.GetTcptCommandCreator()->CreateSendDataCommand(id, data));
}

FakeIdcpCamera::Bytes FakeIdcpCamera::Disconnect(std::uint32_t id) {
    XpSharedPtr<TcptDisconnectCommand> disconnect(
        creator_.GetTcptCommandCreator()->Create(TCPT_COMMAND_TYPE_DISCONNECT),
        XpSharedPtrDetail::tagDynamicCast());
    disconnect->SetId(id);
    return save(*disconnect);
}

FakeIdcpCamera::Notify FakeIdcpCamera::ReadNotify(const Bytes& message) {
    const XpSharedPtr<IIdcpCommand> command = decode(message);
    const TcptNotifyCommand* notify = dynamic_cast<TcptNotifyCommand*>(command.get());
    if (notify == nullptr) {
        return Notify{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    }
    return Notify{notify->GetId(), notify->GetStatus(),
                  static_cast<std::uint32_t>(notify->GetReason())};
}

bool FakeIdcpCamera::ReadSendData(const Bytes& message, std::uint32_t& id, Bytes& data) {
    const XpSharedPtr<IIdcpCommand> command = decode(message);
    const TcptSendDataCommand* sendData = dynamic_cast<TcptSendDataCommand*>(command.get());
    if (sendData == nullptr) {
        return false;
    }
    id = sendData->GetId();
    data = sendData->GetData();
    return true;
}

std::string FakeIdcpCamera::Name(const Bytes& message) {
    const XpSharedPtr<IIdcpCommand> command = decode(message);
    if (dynamic_cast<IdbpByeCommand*>(command.get()) != nullptr) {
        return "Bye";
    }
    if (dynamic_cast<IdbpProxyHelloCommand*>(command.get()) != nullptr) {
        return "ProxyHello";
    }
    if (dynamic_cast<RestLikeStartTaskRequestCommand*>(command.get()) != nullptr) {
        return "StartTask";
    }
    if (dynamic_cast<RestLikeCancelTaskRequestCommand*>(command.get()) != nullptr) {
        return "CancelTask";
    }
    if (dynamic_cast<TcptNotifyCommand*>(command.get()) != nullptr) {
        return "Notify";
    }
    if (dynamic_cast<TcptSendDataCommand*>(command.get()) != nullptr) {
        return "SendData";
    }
    return "?";
}

std::vector<std::uint16_t> FakeIdcpCamera::StartTaskIds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return startTaskIds_;
}

XpSharedPtr<IIdcpCommand> FakeIdcpCamera::decode(const Bytes& message) {
    try {
        BinaryArchiveDeserializerByte reader(message);
        return creator_.Create(reader);
    } catch (...) {
        return XpSharedPtr<IIdcpCommand>();
    }
}

template <class Response>
FakeIdcpCamera::Bytes FakeIdcpCamera::taskResponse(std::uint16_t requestId,
                                                   const TaskAnswer& answer) {
    Response response;
    response.SetVersion(kRestLike10);
    response.setRequestID(requestId);
    response.SetStatusCodeRaw(answer.statusCode);
    response.SetReasonPhrase(answer.statusCode < 300 ? "OK" : "Refused");
    response.SetResultCode(answer.resultCode);
    return save(response);
}
