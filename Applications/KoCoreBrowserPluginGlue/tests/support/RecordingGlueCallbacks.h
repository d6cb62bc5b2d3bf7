#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "KoCoreBrowserPluginGlue.h"

struct RecordedEvent {
    std::string name;
    std::map<std::string, std::string> params;
    int reserved;
};

bool operator==(const RecordedEvent& left, const RecordedEvent& right);
std::ostream& operator<<(std::ostream& out, const RecordedEvent& event);

struct RecordedProxyRequest {
    std::string host;
    unsigned int port;
};

// A host that records every call; the library calls it on its worker thread while the test
// waits on its own. Downloads and proxy lookups get the answers set beforehand.
class RecordingGlueCallbacks : public IGlueCallbacks {
public:
    void Reserved() override;
    std::map<std::string, std::string> NotifyEvent(const std::string& eventName,
                                                   const std::map<std::string, std::string>& params,
                                                   int reserved) override;
    void ResolveHttpProxy(const std::string& host, unsigned int port, std::string& proxyHost,
                          unsigned int& proxyPort) override;
    bool GetHttpData(const std::string& url, std::vector<unsigned char>& data) override;

    // What GetHttpData answers: no download (the default) or these bytes.
    void AnswerDownloads(std::optional<std::vector<unsigned char>> bytes);
    void AnswerProxy(const std::string& proxyHost, unsigned int proxyPort);

    std::vector<RecordedEvent> Events() const;
    // The event at this position once it has arrived, or nothing after the time-out.
    std::optional<RecordedEvent> WaitForEvent(std::size_t index,
                                              std::chrono::seconds timeout) const;
    std::vector<std::string> DownloadedUrls() const;
    std::vector<RecordedProxyRequest> ProxyRequests() const;
    int ReservedCalls() const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable eventArrived_;
    std::vector<RecordedEvent> events_;
    std::vector<std::string> downloadedUrls_;
    std::vector<RecordedProxyRequest> proxyRequests_;
    std::optional<std::vector<unsigned char>> downloadAnswer_;
    std::string proxyHostAnswer_;
    unsigned int proxyPortAnswer_ = 0;
    int reservedCalls_ = 0;
};
