#include "FakeIdcpCamera.h"

#include "BinaryArchiverByte.h"
#include "IdbpByeCommand.h"
#include "IdbpHelloCommands.h"
#include "RestLikeRequestCommands.h"
#include "RestLikeResponseCommands.h"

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
    startTaskAnswers_.push_back(StartTaskAnswer{statusCode, resultCode});
}

std::vector<FakeIdcpCamera::Bytes> FakeIdcpCamera::Receive(const Bytes& message) {
    const XpSharedPtr<IIdcpCommand> command = decode(message);
    std::unique_lock<std::mutex> lock(mutex_);
    if (dynamic_cast<IdbpProxyHelloCommand*>(command.get()) != nullptr) {
        if (!answersProxyHello_) {
            return {};
        }
        const Protocols protocols = protocols_;
        lock.unlock();
        return {DeviceHello(protocols)};
    }
    if (const RestLikeStartTaskRequestCommand* request =
            dynamic_cast<RestLikeStartTaskRequestCommand*>(command.get())) {
        startTaskIds_.push_back(request->GetRequestID());
        StartTaskAnswer answer{200, 0};
        if (!startTaskAnswers_.empty()) {
            answer = startTaskAnswers_.front();
            startTaskAnswers_.pop_front();
        }
        lock.unlock();
        if (answer.statusCode == 0) {
            return {};
        }
        return {startTaskResponse(request->GetRequestID(), answer)};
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

FakeIdcpCamera::Bytes FakeIdcpCamera::startTaskResponse(std::uint16_t requestId,
                                                        const StartTaskAnswer& answer) {
    RestLikeStartTaskResponseCommand response;
    response.SetVersion(kRestLike10);
    response.setRequestID(requestId);
    response.SetStatusCodeRaw(answer.statusCode);
    response.SetReasonPhrase(answer.statusCode < 300 ? "OK" : "Refused");
    response.SetResultCode(answer.resultCode);
    return save(response);
}
