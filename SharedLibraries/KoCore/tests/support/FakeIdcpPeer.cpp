/*
 * Puts the scripted camera behind an outbox: a host message is recorded, answered through camera_,
 * and the answers are queued in order. Exchange later turns the trace entries left by this into
 * readable lines.
 */
#include "FakeIdcpPeer.h"

namespace {

constexpr char kReceived[] = "idcp-peer-received";
constexpr char kSent[] = "idcp-peer-sent";

} // namespace

FakeIdcpPeer::FakeIdcpPeer(Simulator::SimTrace& trace) : trace_(trace) {}

void FakeIdcpPeer::CompleteTasksWith(int resultCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    completes_ = true;
    completeResult_ = resultCode;
}

void FakeIdcpPeer::OnHostMessage(const Usb::Bytes& message, Simulator::IdcpCameraOutbox& outbox) {
    record(kReceived, camera_.Name(message));
    std::vector<std::string> names;
    std::vector<Usb::Bytes> answers = camera_.Receive(message, &names);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Matches just a start answered with status 200 and result 0; "StartTask answer 7" or
        // "StartTask answer 503/0" gets no Complete.
        if (completes_ && names == std::vector<std::string>{"StartTask answer 0"}) {
            answers.push_back(camera_.Complete(completeResult_));
            names.push_back("Complete");
        }
    }
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // Recorded before queueing, so the trace shows the answer ahead of anything the host does
        // in response.
        record(kSent, names[i]);
        outbox.QueueMessage(std::move(answers[i]));
    }
}

std::vector<std::string> FakeIdcpPeer::Exchange(const Simulator::SimTrace& trace) {
    std::vector<std::string> exchange;
    // Entries of other events are skipped, so the trace can be shared with other recorders.
    for (const Simulator::TraceEntry& entry : trace.Entries()) {
        if (entry.event == kReceived) {
            exchange.push_back("from host: " + entry.detail);
        } else if (entry.event == kSent) {
            exchange.push_back("to host: " + entry.detail);
        }
    }
    return exchange;
}

void FakeIdcpPeer::record(const char* event, const std::string& name) {
    Simulator::TraceEntry entry;
    entry.event = event;
    entry.detail = name;
    trace_.Record(std::move(entry));
}
