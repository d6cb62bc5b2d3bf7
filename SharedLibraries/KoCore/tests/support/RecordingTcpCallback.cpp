/*
 * Plays the owner of a TCP connection for tests. Connect, disconnect, send and error reports go
 * through record into one ordered list, while received bytes are gathered apart from it, with a
 * call count and the largest piece. All of this shares one mutex and one condition variable, which
 * serves the tests' waits as well as the hold on received data. Received data does not show up in
 * Reports.
 */
#include "RecordingTcpCallback.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

constexpr std::chrono::seconds kPatience(10);

} // namespace

// Empty text gives an empty buffer, not a null pointer.
XpSharedPtr<std::vector<unsigned char>> TcpBytes(const std::string& text) {
    return XpSharedPtr<std::vector<unsigned char>>(
        new std::vector<unsigned char>(text.begin(), text.end()));
}

XpError RecordingTcpCallback::OnTcpResultConnect(unsigned int id, int result) {
    return record(Kind::Connect, id, result);
}

XpError RecordingTcpCallback::OnTcpResultDisconnect(unsigned int id, int result) {
    return record(Kind::Disconnect, id, result);
}

XpError RecordingTcpCallback::OnTcpResultSendData(unsigned int id, int result) {
    return record(Kind::SendData, id, result);
}

XpError RecordingTcpCallback::OnTcpError(unsigned int id, int code) {
    return record(Kind::Error, id, code);
}

XpError RecordingTcpCallback::OnTcpRecvData(unsigned int,
                                            XpSharedPtr<std::vector<unsigned char>> data) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Pieces are joined, so their borders survive only in the two counters: "ab" followed by "cde"
    // leaves "abcde", two calls and a largest piece of 3.
    received_.append(data->begin(), data->end());
    ++receiveCalls_;
    largestReceive_ = std::max(largestReceive_, data->size());
    changed_.notify_all();
    // Checked before the hold, so a call that throws never waits, even while data is held back.
    if (throwOnNextReceive_) {
        throwOnNextReceive_ = false;
        throw std::runtime_error("received data refused");
    }
    // Bounded like every wait of the tests: a test that forgets to release fails later.
    changed_.wait_for(lock, kPatience, [this] { return !holding_; });
    // Reached after a release, after the time ran out, or at once when nothing is held; the data
    // is accepted in each case.
    return kXpErrSuccess;
}

void RecordingTcpCallback::HoldReceivedData() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Holds every later receive call until the release, not just the next one.
    holding_ = true;
}

void RecordingTcpCallback::ReleaseReceivedData() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    // Wakes the receive call blocked on holding_, which would otherwise sleep until its time ran
    // out.
    changed_.notify_all();
}

void RecordingTcpCallback::ThrowOnNextReceivedData() {
    std::lock_guard<std::mutex> lock(mutex_);
    throwOnNextReceive_ = true;
}

std::vector<RecordingTcpCallback::Report> RecordingTcpCallback::Reports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
}

std::string RecordingTcpCallback::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::size_t RecordingTcpCallback::ReceiveCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return receiveCalls_;
}

std::size_t RecordingTcpCallback::LargestReceive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return largestReceive_;
}

bool RecordingTcpCallback::WaitForReports(std::size_t count) const {
    return waitUntil([&] { return reports_.size() >= count; });
}

// Looks through the whole list, so an earlier report of that kind satisfies it at once. To await a
// second one, use WaitForReports with the total.
bool RecordingTcpCallback::WaitForReport(Kind kind) const {
    return waitUntil([&] {
        return std::any_of(reports_.begin(), reports_.end(),
                           [kind](const Report& report) { return report.kind == kind; });
    });
}

bool RecordingTcpCallback::WaitForReceived(std::size_t bytes) const {
    return waitUntil([&] { return received_.size() >= bytes; });
}

bool RecordingTcpCallback::WaitForReceiveCalls(std::size_t count) const {
    return waitUntil([&] { return receiveCalls_ >= count; });
}

// For Kind::Error the result field carries the error code. Taking the lock here keeps reports from
// different threads in one order.
XpError RecordingTcpCallback::record(Kind kind, unsigned int id, int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(Report{kind, id, result});
    changed_.notify_all();
    return kXpErrSuccess;
}

bool RecordingTcpCallback::waitUntil(const std::function<bool()>& done) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for calls done with the mutex held, so the conditions read the members directly;
    // calling a getter there would lock the mutex twice.
    return changed_.wait_for(lock, kPatience, done);
}
