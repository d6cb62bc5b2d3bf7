#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "ITCPCallback.h"
#include "KoWorkThread.h"
#include "XpError.h"
#include "XpSharedPtr.h"
#include "XpString.h"

// How long a connection waits: for each name look-up or connect attempt together with the
// proxy's reply, and for each write (connectAndSend); for data to arrive (receive).
struct KoTcpTimeouts {
    boost::posix_time::time_duration connectAndSend = boost::posix_time::seconds(300);
    boost::posix_time::time_duration receive = boost::posix_time::seconds(300);
};

// Carries one TCP connection that the camera asked for, directly or through an HTTP
// CONNECT proxy. The owner's calls only post work; every socket operation and every
// report runs on the connection's own thread, which runs the connection's I/O context.
class KoTcpController final : public KoWorkThread {
public:
    enum class TcpState : std::int32_t {
        Idle = 0,
        Resolving = 1,
        Connecting = 2,
        Connected = 3,
        Disconnecting = 4
    };

    enum Timer {
        kConnectAndSendTimer = 0,
        kReceiveTimer = 1
    };

    using Buffer = XpSharedPtr<std::vector<unsigned char>>;

    // Starts the connection thread.
    explicit KoTcpController(ITCPCallback* callback,
                             const KoTcpTimeouts& timeouts = KoTcpTimeouts());
    // Stops the thread; reports still pending are dropped.
    ~KoTcpController() override;

    // Owner's thread. 0 when the connection was started, 0xC503 unless Idle; the outcome
    // comes through OnTcpResultConnect. A proxy is used when both its host and port are set.
    XpError Connect(unsigned int connectionId, const XpStringT<char>& host, unsigned short port,
                    const XpStringT<char>& proxyHost, unsigned short proxyPort);
    // Owner's thread. 0 when a close was posted (Resolving, Connecting, Connected or
    // Disconnecting), else 0xC503. Data handed over before goes out first;
    // OnTcpResultDisconnect follows the close. A close asked for while the connect is under
    // way waits for its outcome: it closes once connected, and a failed connect reports only
    // its failure.
    XpError Disconnect();
    // Owner's thread. 0 when the buffer was queued (Resolving, Connecting or Connected),
    // else 0xC503. The buffer is not copied: the caller leaves it alone from now on.
    XpError SendData(Buffer buffer);

    unsigned int ConnectionId() const { return connectionId_; }
    TcpState State() const { return state_; }

protected:
    XpError threadMain() override;

private:
    using tcp = boost::asio::ip::tcp;

    void report(XpError (ITCPCallback::*operation)(unsigned int, int), XpError code);
    void startConnect(const std::string& host, unsigned short port, const std::string& proxyHost,
                      unsigned short proxyPort);
    void handleResolve(const boost::system::error_code& error, tcp::resolver::results_type results);
    void connectTo(tcp::resolver::results_type::iterator next);
    void handleConnect(const boost::system::error_code& error,
                       tcp::resolver::results_type::iterator next);
    void startProxyExchange();
    void handleProxyRequestWritten(const boost::system::error_code& error);
    void handleProxyReply(const boost::system::error_code& error, std::size_t headerLength);
    void connected(const std::string& tunnelBytes);
    void failConnect(XpError result);

    void handlePostData(Buffer buffer);
    void handlePostDisconnect();
    bool canSend() const;
    void requestSend();
    void handleSend(const boost::system::error_code& error, std::size_t bytes, Buffer buffer);
    void requestReceive();
    void handleReadable(const boost::system::error_code& error);
    std::size_t receiveSize();
    void handleReceive(const boost::system::error_code& error, std::size_t bytes, Buffer buffer);
    void closeAndReport();

    void startTimer(Timer timer);
    void cancelTimer(Timer timer);
    void handleTimeout(const boost::system::error_code& error, Timer timer);
    void doClose();

    // Set by the owner's calls and by the connection thread.
    std::atomic<unsigned int> connectionId_;
    std::atomic<TcpState> state_;

    ITCPCallback* const callback_;
    const KoTcpTimeouts timeouts_;
    std::shared_ptr<boost::asio::io_context> ioContext_;
    tcp::socket socket_;
    std::array<std::shared_ptr<boost::asio::deadline_timer>, 2> timers_;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>
        workGuard_;

    // Everything below belongs to the connection thread.
    std::shared_ptr<tcp::resolver> resolver_;
    std::array<bool, 2> timerArmed_;
    std::string targetHost_;
    unsigned short targetPort_;
    bool useProxy_;
    bool proxyExchange_; // the CONNECT request or its reply is under way
    std::string proxyRequest_;
    std::string proxyReply_;
    std::deque<Buffer> sendQueue_; // the front one is being written while writing_ is set
    bool writing_;
    bool sendFailed_;
    bool closeAfterSending_;  // the owner asked for the close while data was still queued
    bool closeWhenConnected_; // the owner asked for the close while the connect was under way
    bool closedByUs_;         // completions after our own close are not reports
};
