/*
 * Keeps the arguments of the library's calls under one mutex and gives tests copies of them, so a
 * test can read while another thread still appends. The answers for downloads and proxy lookups
 * are set under the same mutex and stay in force until they are replaced. An arriving event also
 * wakes the threads blocked in WaitForEvent, which then check the length of the event list again.
 */
#include "RecordingGlueCallbacks.h"

bool operator==(const RecordedEvent& left, const RecordedEvent& right) {
    return left.name == right.name && left.params == right.params &&
           left.reserved == right.reserved;
}

std::ostream& operator<<(std::ostream& out, const RecordedEvent& event) {
    out << event.name << " {";
    for (const auto& [key, value] : event.params) {
        out << " " << key << "=" << value;
    }
    return out << " } reserved " << event.reserved;
}

void RecordingGlueCallbacks::Reserved() {
    std::lock_guard<std::mutex> hold(lock_);
    ++reservedCalls_;
}

std::map<std::string, std::string> RecordingGlueCallbacks::NotifyEvent(
    const std::string& eventName, const std::map<std::string, std::string>& params, int reserved) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(RecordedEvent{eventName, params, reserved});
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    eventArrived_.notify_all();
    return {{"ignored", "by the library"}};
}

void RecordingGlueCallbacks::ResolveHttpProxy(const std::string& host, unsigned int port,
                                              std::string& proxyHost, unsigned int& proxyPort) {
    std::lock_guard<std::mutex> hold(lock_);
    proxyRequests_.push_back(RecordedProxyRequest{host, port});
    // Without an earlier AnswerProxy the lookup answers an empty host and port 0.
    proxyHost = proxyHostAnswer_;
    proxyPort = proxyPortAnswer_;
}

bool RecordingGlueCallbacks::GetHttpData(const std::string& url, std::vector<unsigned char>& data) {
    std::lock_guard<std::mutex> hold(lock_);
    downloadedUrls_.push_back(url);
    // The URL is already recorded at this point, so refused downloads are listed too; data then
    // stays as the caller passed it.
    if (!downloadAnswer_) {
        return false;
    }
    data = *downloadAnswer_;
    return true;
}

void RecordingGlueCallbacks::AnswerDownloads(std::optional<std::vector<unsigned char>> bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    downloadAnswer_ = std::move(bytes);
}

void RecordingGlueCallbacks::AnswerProxy(const std::string& proxyHost, unsigned int proxyPort) {
    std::lock_guard<std::mutex> hold(lock_);
    proxyHostAnswer_ = proxyHost;
    proxyPortAnswer_ = proxyPort;
}

std::vector<RecordedEvent> RecordingGlueCallbacks::Events() const {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
}

std::optional<RecordedEvent>
RecordingGlueCallbacks::WaitForEvent(std::size_t index, std::chrono::seconds timeout) const {
    std::unique_lock<std::mutex> hold(lock_);
    // The condition is tested before the first wait, so an event that came earlier is returned
    // without blocking. Index 0 needs a size of at least 1.
    if (!eventArrived_.wait_for(hold, timeout, [&] { return events_.size() > index; })) {
        return std::nullopt;
    }
    // Copied while the lock is held, since a later push_back may move the elements.
    return events_[index];
}

std::vector<std::string> RecordingGlueCallbacks::DownloadedUrls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return downloadedUrls_;
}

std::vector<RecordedProxyRequest> RecordingGlueCallbacks::ProxyRequests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return proxyRequests_;
}

int RecordingGlueCallbacks::ReservedCalls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return reservedCalls_;
}
