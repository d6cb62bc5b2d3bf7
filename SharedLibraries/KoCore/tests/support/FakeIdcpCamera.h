#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "IdbpCommandMessageBody.h"
#include "IdcpCommandCreator.h"
#include "IdcpProtocol.h"

// The camera's side of the IDCP exchange up to the task start: it answers the host's
// ProxyHello with a DeviceHello and each StartTask request with a response, as scripted.
// Safe to script from the test while the camera thread receives.
class FakeIdcpCamera {
public:
    using Bytes = std::vector<unsigned char>;
    using Protocols = std::vector<std::pair<ProtocolType, std::uint16_t>>;

    FakeIdcpCamera();

    // What the DeviceHello lists; REST-like 1.0 and TCPT 1 unless scripted.
    void ListProtocols(const Protocols& protocols);
    // The ProxyHello goes unanswered.
    void IgnoreProxyHello();
    // The next StartTask requests are answered in this order; after them with status 200
    // and result 0. A status of 0 leaves that request unanswered.
    void AnswerStartTask(int statusCode, int resultCode);

    // What the camera sends back for one message from the host.
    std::vector<Bytes> Receive(const Bytes& message);

    // Messages of the camera's own.
    Bytes Bye(ByeReason reason);
    Bytes DeviceHello(const Protocols& protocols);

    // "Bye", "ProxyHello", "StartTask", or "?" for anything else.
    std::string Name(const Bytes& message);
    // The request identifiers of the StartTask requests received, in order.
    std::vector<std::uint16_t> StartTaskIds() const;

private:
    struct StartTaskAnswer {
        int statusCode;
        int resultCode;
    };

    XpSharedPtr<IIdcpCommand> decode(const Bytes& message);
    Bytes startTaskResponse(std::uint16_t requestId, const StartTaskAnswer& answer);

    IdcpCommandCreator creator_;
    mutable std::mutex mutex_;
    Protocols protocols_;
    bool answersProxyHello_ = true;
    std::deque<StartTaskAnswer> startTaskAnswers_;
    std::vector<std::uint16_t> startTaskIds_;
};
