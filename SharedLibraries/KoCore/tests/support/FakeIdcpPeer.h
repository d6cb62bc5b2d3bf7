#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "FakeIdcpCamera.h"
#include "IdcpPeer.h"
#include "SimTrace.h"

// The simulated camera's IDCP side as the tests script it: it answers as FakeIdcpCamera does
// and, once a StartTask is answered 0, can end the task with a Complete. The name of every
// message it takes or sends goes to the camera's trace ("idcp-peer-received",
// "idcp-peer-sent"), so the trace shows the exchange in its order.
class FakeIdcpPeer : public Simulator::IdcpPeer {
public:
    explicit FakeIdcpPeer(Simulator::SimTrace& trace);

    FakeIdcpCamera& Camera() { return camera_; }
    // A StartTask answered 0 is followed by a Complete with the result code.
    void CompleteTasksWith(int resultCode);

    void OnHostMessage(const Usb::Bytes& message, Simulator::IdcpCameraOutbox& outbox) override;

    // "from host: <name>" and "to host: <name>" in trace order.
    static std::vector<std::string> Exchange(const Simulator::SimTrace& trace);

private:
    void record(const char* event, const std::string& name);

    Simulator::SimTrace& trace_;
    FakeIdcpCamera camera_;
    std::mutex mutex_;
    bool completes_ = false;
    int completeResult_ = 0;
};
