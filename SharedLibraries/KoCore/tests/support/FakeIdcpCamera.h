#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "IdcpCameraMessages.h"

// The camera's side of the IDCP exchange up to the task start: it answers the host's
// ProxyHello with a DeviceHello and each StartTask request with a response, as scripted.
// Safe to script from the test while the camera thread receives.
class FakeIdcpCamera {
public:
    using Bytes = Simulator::IdcpCameraMessages::Bytes;
    using Protocols = Simulator::IdcpCameraMessages::Protocols;

    FakeIdcpCamera();

    // What the DeviceHello lists; REST-like 1.0 and TCPT 1 unless scripted.
    void ListProtocols(const Protocols& protocols);
    // The ProxyHello goes unanswered.
    void IgnoreProxyHello();
    // The next StartTask requests are answered in this order; after them with status 200
    // and result 0. A status of 0 leaves that request unanswered.
    void AnswerStartTask(int statusCode, int resultCode);

    // The next CancelTask requests are answered in this order; after them with status 200
    // and result 0.
    void AnswerCancelTask(int statusCode, int resultCode);

    // What the camera sends back for one message from the host; `names`, when given, gets
    // a name for each: "DeviceHello", "StartTask answer <result>", "CancelTask answer
    // <result>", the result code after "<status>/" when the status is not 200.
    std::vector<Bytes> Receive(const Bytes& message, std::vector<std::string>* names = nullptr);

    // Messages of the camera's own.
    Bytes Bye(ByeReason reason);
    Bytes DeviceHello(const Protocols& protocols);
    Bytes Progress(int status, int percent);
    Bytes Complete(int resultCode);
    Bytes Connect(std::uint32_t id, const std::string& host, std::uint16_t port);
    Bytes SendData(std::uint32_t id, const Bytes& data);
    Bytes Disconnect(std::uint32_t id);

    // A TCPT Notify from the host as (id, status, reason); all 0xFFFFFFFF when the message
    // is not one.
    struct Notify {
        std::uint32_t id;
        std::uint32_t status;
        std::uint32_t reason;
        bool operator==(const Notify& other) const {
            return id == other.id && status == other.status && reason == other.reason;
        }
    };
    Notify ReadNotify(const Bytes& message);
    // The connection id and data of a TCPT SendData from the host; false when the message
    // is not one.
    bool ReadSendData(const Bytes& message, std::uint32_t& id, Bytes& data);

    // "Bye", "ProxyHello", "StartTask", "CancelTask", "Notify", "SendData", or "?" for
    // anything else.
    std::string Name(const Bytes& message);
    // The request identifiers of the StartTask requests received, in order.
    std::vector<std::uint16_t> StartTaskIds() const;

private:
    struct TaskAnswer {
        int statusCode;
        int resultCode;
    };

    static TaskAnswer nextAnswer(std::deque<TaskAnswer>& answers);
    static std::string answerText(const TaskAnswer& answer);

    Simulator::IdcpCameraMessages messages_;
    mutable std::mutex mutex_;
    Protocols protocols_;
    bool answersProxyHello_ = true;
    std::deque<TaskAnswer> startTaskAnswers_;
    std::deque<TaskAnswer> cancelTaskAnswers_;
    std::vector<std::uint16_t> startTaskIds_;
};
