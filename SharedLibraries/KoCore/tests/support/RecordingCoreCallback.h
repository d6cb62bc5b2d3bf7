#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "IKoCoreControllerCallback.h"

// The controller's owner as the tests play it: records every report, answers downloads as
// scripted, and lets a test wait (bounded) until the worker has reported enough.
class RecordingCoreCallback : public IKoCoreControllerCallback {
public:
    struct ErrorReport {
        CoreError error;
        int deviceResultCode;
        bool operator==(const ErrorReport& other) const {
            return error == other.error && deviceResultCode == other.deviceResultCode;
        }
    };

    enum class Download {
        Refuse,
        Answer,
        Throw
    };

    // Downloads follow the script in order; once it is used up they are refused.
    void ScriptDownload(Download outcome, const std::vector<unsigned char>& bytes = {});
    // The next download waits inside GetHttpData until ReleaseHeldDownload.
    void HoldNextDownload();
    void ReleaseHeldDownload();
    // The next error report throws after it was recorded.
    void ThrowOnNextErrorReport();
    // The next download runs the action first, on the thread that asked for it.
    void RunInNextDownload(const std::function<void()>& action);

    std::vector<CoreStatus> Statuses() const;
    std::vector<CoreDLProgress> Progress() const;
    std::vector<ErrorReport> Errors() const;
    std::vector<std::string> DownloadUrls() const;

    // False when the count was not reached within a few seconds.
    bool WaitForDownloads(std::size_t count) const;
    bool WaitForErrors(std::size_t count) const;
    bool WaitForStatuses(std::size_t count) const;

    void OnCoreNotifyStatus(CoreStatus status) override;
    void OnCoreNotifyError(CoreError error, int deviceResultCode) override;
    void OnCoreNotifyDownloadProgress(const CoreDLProgress& progress) override;
    void ResolveHttpProxy(const std::string& host, unsigned int port, std::string& proxyHost,
                          unsigned int& proxyPort) override;
    bool GetHttpData(const std::string& url,
                     XpSharedPtr<std::vector<unsigned char>>& data) override;

private:
    struct ScriptedDownload {
        Download outcome;
        std::vector<unsigned char> bytes;
    };

    bool waitUntil(const std::function<bool()>& reached) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<ScriptedDownload> downloads_;
    bool holdNextDownload_ = false;
    bool heldDownloadReleased_ = false;
    bool throwOnNextErrorReport_ = false;
    std::function<void()> nextDownloadAction_;
    std::vector<CoreStatus> statuses_;
    std::vector<CoreDLProgress> progress_;

    std::vector<ErrorReport> errors_;
    std::vector<std::string> downloadUrls_;
};
