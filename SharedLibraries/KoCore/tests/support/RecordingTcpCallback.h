#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ITCPCallback.h"

// A byte buffer holding the text, as the camera hands data to a connection.
XpSharedPtr<std::vector<unsigned char>> TcpBytes(const std::string& text);

// The connection's owner as the tests play it: records every report in order and lets a
// test wait (bounded) for them; received data can be held back to play a slow camera.
class RecordingTcpCallback : public ITCPCallback {
public:
    enum class Kind {
        Connect,
        Disconnect,
        SendData,
        Error
    };

    struct Report {
        Kind kind;
        unsigned int id;
        int result;
        bool operator==(const Report& other) const {
            return kind == other.kind && id == other.id && result == other.result;
        }
    };

    XpError OnTcpResultConnect(unsigned int id, int result) override;
    XpError OnTcpResultDisconnect(unsigned int id, int result) override;
    XpError OnTcpResultSendData(unsigned int id, int result) override;
    XpError OnTcpRecvData(unsigned int id, XpSharedPtr<std::vector<unsigned char>> data) override;
    XpError OnTcpError(unsigned int id, int code) override;

    // Received data waits inside OnTcpRecvData, after it was recorded, until released.
    void HoldReceivedData();
    void ReleaseReceivedData();
    // The next OnTcpRecvData throws after it recorded the data.
    void ThrowOnNextReceivedData();

    std::vector<Report> Reports() const;
    std::string Received() const;
    std::size_t ReceiveCalls() const;
    std::size_t LargestReceive() const;

    // Each waits up to ten seconds; false when the time passed first.
    bool WaitForReports(std::size_t count) const;
    bool WaitForReport(Kind kind) const;
    bool WaitForReceived(std::size_t bytes) const;
    bool WaitForReceiveCalls(std::size_t count) const;

private:
    XpError record(Kind kind, unsigned int id, int result);
    bool waitUntil(const std::function<bool()>& done) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Report> reports_;
    std::string received_;
    std::size_t receiveCalls_ = 0;
    std::size_t largestReceive_ = 0;
    bool holding_ = false;
    bool throwOnNextReceive_ = false;
};
