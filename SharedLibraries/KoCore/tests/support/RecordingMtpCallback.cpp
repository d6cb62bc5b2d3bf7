/*
 * Stands in for the owner of the camera request controller. Each report is stored under the mutex
 * together with the thread it came on, then signalled, and only then answered or refused by a
 * throw. Tests set the answer beforehand, wait for a count and read copies of the lists. The
 * counts run over the object's whole life, so a second wait must ask for the total, not for the
 * number of new reports.
 */
#include "RecordingMtpCallback.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

constexpr std::chrono::seconds kPatience(10);

} // namespace

void RecordingMtpCallback::AnswerMessagesWith(XpError answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    messageAnswer_ = answer;
}

void RecordingMtpCallback::ThrowOnReports() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stays set for the rest of the object's life.
    throwOnReports_ = true;
}

std::vector<RecordingMtpCallback::Result> RecordingMtpCallback::Results() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
}

std::vector<std::vector<unsigned char>> RecordingMtpCallback::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<int> RecordingMtpCallback::Errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
}

std::vector<std::thread::id> RecordingMtpCallback::Threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

bool RecordingMtpCallback::WaitForResults(std::size_t count) const {
    return waitUntil([&] { return results_.size() >= count; });
}

bool RecordingMtpCallback::WaitForMessages(std::size_t count) const {
    return waitUntil([&] { return messages_.size() >= count; });
}

bool RecordingMtpCallback::WaitForErrors(std::size_t count) const {
    return waitUntil([&] { return errors_.size() >= count; });
}

XpError RecordingMtpCallback::OnMtpMessage(XpSharedPtr<std::vector<unsigned char>> message) {
    std::lock_guard<std::mutex> lock(mutex_);
    noteThread();
    // Copies the bytes, so the record doesn't depend on what later happens to the shared buffer;
    // message must not be null.
    messages_.push_back(*message);
    changed_.notify_all();
    // Comes after the signal, so a waiting test sees the refused message as well.
    if (throwOnReports_) {
        throw std::runtime_error("message refused");
    }
    return messageAnswer_;
}

XpError RecordingMtpCallback::OnMtpResult(int requestType, int result,
                                          const std::vector<boost::any>& args) {
    std::lock_guard<std::mutex> lock(mutex_);
    noteThread();
    results_.push_back(Result{requestType, result, args});
    changed_.notify_all();
    if (throwOnReports_) {
        throw std::runtime_error("result refused");
    }
    return kXpErrSuccess;
}

// Takes no notice of throwOnReports_: errors are recorded and accepted even when messages and
// results throw.
XpError RecordingMtpCallback::OnMtpError(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    noteThread();
    errors_.push_back(code);
    changed_.notify_all();
    return kXpErrSuccess;
}

bool RecordingMtpCallback::waitUntil(const std::function<bool()>& reached) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, reached);
}

// The caller must hold mutex_. An id is added once only, so three reports from one worker leave a
// single entry, and a list of size one shows that they all shared a thread.
void RecordingMtpCallback::noteThread() {
    if (std::find(threads_.begin(), threads_.end(), std::this_thread::get_id()) == threads_.end()) {
        threads_.push_back(std::this_thread::get_id());
    }
}
