#pragma once

#include "IdcpCommandCreator.h"
#include "IdcpPeer.h"
#include "SimTrace.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Simulator {

// The host's side of the IDCP exchange, for tests of a camera's peer without the product's
// controller: host messages reach the peer one at a time on a thread of this object (as on
// the camera's device thread), the camera's messages are taken as soon as they are queued,
// and the camera's tunnelled connections go over real loopback sockets. As the product's
// host does, it reports a connection that the camera closed with Notify (id, 0, 0) and one
// that failed or that the server closed with Notify (id, 1, 1).
class TunnelHost : public IdcpCameraOutbox {
public:
    explicit TunnelHost(std::shared_ptr<IdcpPeer> camera);
    ~TunnelHost() override; // tells the peer the camera is gone, then closes everything

    TunnelHost(const TunnelHost&) = delete;
    TunnelHost& operator=(const TunnelHost&) = delete;

    void SendProxyHello();
    void SendStartTask(const std::string& task);
    void SendCancelTask();
    void SendBye();
    void SendBytes(Usb::Bytes message);

    // The camera's messages in order, each as a short text: "DeviceHello",
    // "StartTask <status> <result>", "CancelTask <status> <result>",
    // "Progress <status> <percent>", "Complete <code>", "Connect <id>", "SendData <id>",
    // "Disconnect <id>", "Bye <reason>", "?".
    std::vector<std::string> Received() const;
    // Waits (bounded) until `count` received messages begin with `prefix`.
    bool WaitFor(const std::string& prefix, std::chrono::milliseconds limit,
                 std::size_t count = 1) const;
    // The bytes the camera sent on connection `id`.
    std::uint64_t BytesSent(std::uint32_t id) const;
    const std::shared_ptr<SimTrace>& Log() const { return trace_; }

    void QueueMessage(Usb::Bytes message) override;
    std::size_t WaitingMessages() const override { return 0; }
    void DropWaitingMessages() override {}
    void Trace(TraceEntry entry) override;

private:
    struct Connection {
        int fd = -1;
        std::thread reader;
    };

    void Deliver();
    void Post(Usb::Bytes message);
    void OpenConnection(std::uint32_t id, const std::string& host, std::uint16_t port);
    void Read(std::uint32_t id, int fd);
    void CloseConnection(std::uint32_t id);
    std::size_t Count(const std::string& prefix) const;

    const std::shared_ptr<IdcpPeer> camera_;
    const std::shared_ptr<SimTrace> trace_;
    IdcpCommandCreator creator_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Usb::Bytes> toCamera_;
    std::vector<std::string> received_;
    std::map<std::uint32_t, std::shared_ptr<Connection>> connections_;
    std::vector<std::shared_ptr<Connection>> closed_;
    std::map<std::uint32_t, std::uint64_t> bytesSent_;
    bool stopping_ = false;
    std::thread deliverer_;
};

} // namespace Simulator
