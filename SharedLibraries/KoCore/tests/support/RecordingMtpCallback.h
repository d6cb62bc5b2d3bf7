#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "IMtpControllerCallback.h"

// The camera request controller's callback as the tests play it: records what the worker
// reports, on which thread, answers fetched messages as told, and lets a test wait
// (bounded) for enough reports.
class RecordingMtpCallback : public IMtpControllerCallback {
public:
    struct Result {
        int type;
        int result;
        std::vector<boost::any> args;
    };

    // Fetched messages are answered so from now on (0 accepts them).
    void AnswerMessagesWith(XpError answer);
    // Messages and results reported from now on throw after they are recorded.
    void ThrowOnReports();

    std::vector<Result> Results() const;
    std::vector<std::vector<unsigned char>> Messages() const;
    std::vector<int> Errors() const;
    // Every thread a report came on.
    std::vector<std::thread::id> Threads() const;

    // False when the count was not reached within a few seconds.
    bool WaitForResults(std::size_t count) const;
    bool WaitForMessages(std::size_t count) const;
    bool WaitForErrors(std::size_t count) const;

    XpError OnMtpMessage(XpSharedPtr<std::vector<unsigned char>> message) override;
    XpError OnMtpResult(int requestType, int result, const std::vector<boost::any>& args) override;
    XpError OnMtpError(int code) override;

private:
    bool waitUntil(const std::function<bool()>& reached) const;
    void noteThread();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    XpError messageAnswer_ = kXpErrSuccess;
    bool throwOnReports_ = false;
    std::vector<Result> results_;
    std::vector<std::vector<unsigned char>> messages_;
    std::vector<int> errors_;
    std::vector<std::thread::id> threads_;
};
