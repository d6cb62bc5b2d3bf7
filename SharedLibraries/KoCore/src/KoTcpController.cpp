/*
 * Runs one TCP connection at a time, direct or through a proxy tunnel, on its own thread. Connect,
 * Disconnect and SendData check the atomic state on the caller's thread and post the work; the
 * queue, timers and flags are then handled on the connection thread, so they need no lock. A
 * connect goes through resolving, one attempt per address and perhaps the proxy exchange to
 * connected(), which starts the queued sends and the receive loop. Sends go out one by one, and
 * the next read waits for the callback. After doClose(), closedByUs_ makes late socket handlers
 * return at once.
 */
#include "KoTcpController.h"

#include <algorithm>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include "KoTcpError.h"
#include "KoTcpLog.h"
#include "KoTcpProxyExchange.h"
#include "KoTcpResultCodes.h"

using KoCoreLog::kError;
using KoCoreLog::kInfo;
using KoCoreLog::kWarning;

namespace {

// Upper limit of a single read, 524288 bytes; receiveSize() picks the actual size below it.
constexpr std::size_t kReceiveBufferSize = 512 * 1024;

// Copies by length into a string that the posted handler can own after the caller's text is gone.
std::string standardString(const XpStringT<char>& text) {
    return std::string(text.GetBuffer(), static_cast<std::size_t>(text.Length()));
}

// An orderly close by the peer, which is logged as a warning and not as an error.
bool isEndOfFile(const boost::system::error_code& error) {
    return error == boost::asio::error::eof;
}

} // namespace

// The work guard keeps run() from returning while no operation is pending, so the thread can sit
// idle before the first Connect and between connections.
KoTcpController::KoTcpController(ITCPCallback* callback, const KoTcpTimeouts& timeouts)
    : connectionId_(0), state_(TcpState::Idle), callback_(callback), timeouts_(timeouts),
      ioContext_(std::make_shared<boost::asio::io_context>()),
      socket_(*ioContext_), timers_{std::make_shared<boost::asio::deadline_timer>(*ioContext_),
                                    std::make_shared<boost::asio::deadline_timer>(*ioContext_)},
      workGuard_(new boost::asio::executor_work_guard<boost::asio::io_context::executor_type>(
          ioContext_->get_executor())),
      timerArmed_{false, false}, targetPort_(0), useProxy_(false), proxyExchange_(false),
      writing_(false), sendFailed_(false), closeAfterSending_(false), closeWhenConnected_(false),
      closedByUs_(false) {
    // Comes last because the new thread uses the io_context, the socket and the timers straight
    // away.
    Start();
}

KoTcpController::~KoTcpController() {
    KoTcpLog(kInfo, "destruct (%u)", connectionId_.load());
    // The stop event first, so that the thread leaves as soon as its run returns.
    stopEvent_.SetOk(true);
    // Handlers still queued are abandoned: buffers not yet written are lost and their results are
    // not reported.
    ioContext_->stop();
    workGuard_.reset();
    // The handlers and threadMain() use this object, so the thread must have ended before the
    // members are destroyed.
    RequestStopAndWaitUntilDone();
}

XpError KoTcpController::Connect(unsigned int connectionId, const XpStringT<char>& host,
                                 unsigned short port, const XpStringT<char>& proxyHost,
                                 unsigned short proxyPort) {
    TcpState idle = TcpState::Idle;
    // Claims the connection in one atomic step: of two callers racing here, one gets Resolving and
    // the other is refused. As the state changes before the post, a SendData right after Connect
    // is already accepted.
    if (!state_.compare_exchange_strong(idle, TcpState::Resolving)) {
        KoTcpLog(kWarning, "TCP:Connect Invalid Operation");
        return kTcpErrInvalidState;
    }
    KoTcpLog(kInfo, "TCP:Connect connectionID = %u", connectionId);
    // Set only after the claim, so that a refused call cannot change the id under which the
    // running connection reports.
    connectionId_ = connectionId;
    boost::asio::post(*ioContext_, [this, host = standardString(host), port,
                                    proxyHost = standardString(proxyHost),
                                    proxyPort] { startConnect(host, port, proxyHost, proxyPort); });
    return kXpErrSuccess;
}

XpError KoTcpController::Disconnect() {
    KoTcpLog(kInfo, "TCP:Disconnect connectionID = %u", connectionId_.load());
    TcpState current = state_;
    // A failed exchange reloads `current`, and the checks run again on the new value. If a read
    // error turns Connected into Disconnecting in between, the second round still goes through; if
    // the state has become Idle, the call is refused.
    do {
        if (current == TcpState::Resolving || current == TcpState::Connecting) {
            // The close waits for the connect's outcome on the connection thread.
            boost::asio::post(*ioContext_, [this] { handlePostDisconnect(); });
            return kXpErrSuccess;
        }
        // Disconnecting is accepted because a failed read or send leaves the state there, with the
        // socket open, until this call closes it.
        if (current != TcpState::Connected && current != TcpState::Disconnecting) {
            KoTcpLog(kWarning, "TCP:Disconnect Invalid Operation(%d)", static_cast<int>(current));
            return kTcpErrInvalidState;
        }
    } while (!state_.compare_exchange_weak(current, TcpState::Disconnecting));
    boost::asio::post(*ioContext_, [this] { handlePostDisconnect(); });
    return kXpErrSuccess;
}

XpError KoTcpController::SendData(Buffer buffer) {
    if (buffer.get() == nullptr) {
        return kXpErrMissingArgument;
    }
    // Only a first check, as the state may change before the posted handler runs; canSend()
    // decides again on the connection thread. Data given while still connecting wait in the queue.
    const TcpState current = state_;
    if (current != TcpState::Resolving && current != TcpState::Connecting &&
        current != TcpState::Connected) {
        KoTcpLog(kWarning, "TCP:SendData Invalid Operation(%d)", static_cast<int>(current));
        return kTcpErrInvalidState;
    }
    boost::asio::post(*ioContext_, [this, buffer] { handlePostData(buffer); });
    return kXpErrSuccess;
}

XpError KoTcpController::threadMain() {
    while (stopEvent_.Lock(0) != kXpErrSuccess) {
        try {
            // Returns normally only after stop(), thanks to the work guard.
            ioContext_->run();
        } catch (...) {
            // An exception from a handler or from the callback ends that handler only; the
            // io_context stays usable, and the loop enters run() again.
            KoTcpLog(kError, "TCP: exception!");
        }
    }
    // No handler runs any more, so the socket can be closed here without a clash.
    doClose();
    return kXpErrSuccess;
}

// Calls the given callback method directly on the connection thread, so a slow callback holds up
// all socket work and timers. Without a callback the outcome is dropped.
void KoTcpController::report(XpError (ITCPCallback::*operation)(unsigned int, int), XpError code) {
    if (callback_ != nullptr) {
        (callback_->*operation)(connectionId_, static_cast<int>(code));
    }
}

void KoTcpController::startConnect(const std::string& host, unsigned short port,
                                   const std::string& proxyHost, unsigned short proxyPort) {
    // The previous doClose() left this flag set; unless it is cleared, the handlers of the new
    // connection would return without doing anything.
    closedByUs_ = false;
    sendFailed_ = false;
    closeAfterSending_ = false;
    closeWhenConnected_ = false;
    targetHost_ = host;
    targetPort_ = port;
    // Both parts are needed: a proxy host with port 0 means a direct connection.
    useProxy_ = !proxyHost.empty() && proxyPort != 0;
    if (!KoTcpProxyExchange::IsAcceptableHostName(host)) {
        KoTcpLog(kError, "TCP:Connect host name not acceptable (%u)", connectionId_.load());
        report(&ITCPCallback::OnTcpResultConnect, kTcpErrNotConnected);
        return;
    }
    resolver_ = std::make_shared<tcp::resolver>(*ioContext_);
    startTimer(kConnectAndSendTimer);
    // With a proxy only the proxy's name is looked up here; the target name travels unresolved in
    // the tunnel request. The resolver is a member because destroying it would cancel the lookup.
    resolver_->async_resolve(
        tcp::v4(), useProxy_ ? proxyHost : host, std::to_string(useProxy_ ? proxyPort : port),
        tcp::resolver::address_configured,
        [this](const boost::system::error_code& error, tcp::resolver::results_type results) {
            handleResolve(error, std::move(results));
        });
}

void KoTcpController::handleResolve(const boost::system::error_code& error,
                                    tcp::resolver::results_type results) {
    if (error) {
        KoTcpLog(kError, "TCP:handleResolve failed %s", error.message().c_str());
        report(&ITCPCallback::OnTcpResultConnect, convertError(error));
        return;
    }
    KoTcpLog(kInfo, "resolved (%u)", connectionId_.load());
    cancelTimer(kConnectAndSendTimer);
    if (results.empty()) {
        report(&ITCPCallback::OnTcpResultConnect, kTcpErrNotConnected);
        return;
    }
    connectTo(results.begin());
}

// Tries one address and hands the handler the one after it. Asio's iterator shares ownership of
// the results, so it stays valid after handleResolve() has returned.
void KoTcpController::connectTo(tcp::resolver::results_type::iterator next) {
    const tcp::endpoint endpoint = next->endpoint();
    ++next;
    state_ = TcpState::Connecting;
    // Counts afresh for each address, so a slow first attempt takes no time from the second.
    startTimer(kConnectAndSendTimer);
    socket_.async_connect(endpoint, [this, next](const boost::system::error_code& error) {
        handleConnect(error, next);
    });
}

void KoTcpController::handleConnect(const boost::system::error_code& error,
                                    tcp::resolver::results_type::iterator next) {
    if (closedByUs_) {
        return;
    }
    if (error) {
        // A default-constructed iterator is the end of the list, so the last address has failed,
        // and its error becomes the result of the connect.
        if (next == tcp::resolver::results_type::iterator()) {
            KoTcpLog(kError, "TCP:handleConnect failed %s", error.message().c_str());
            failConnect(convertError(error));
            return;
        }
        boost::system::error_code ignored;
        // async_connect opens a closed socket by itself, so the next attempt starts with a fresh
        // one.
        socket_.close(ignored);
        connectTo(next);
        return;
    }
    KoTcpLog(kInfo, "connected (%u)", connectionId_.load());
    cancelTimer(kConnectAndSendTimer);
    if (useProxy_) {
        startProxyExchange();
    } else {
        connected(std::string());
    }
}

void KoTcpController::startProxyExchange() {
    // Makes handleTimeout() fail the connect during the exchange, where it would otherwise just
    // report.
    proxyExchange_ = true;
    // Kept in a member because the write uses the bytes until its handler runs.
    proxyRequest_ = KoTcpProxyExchange::ConnectRequest(targetHost_, targetPort_);
    // async_read_until searches what is already in the buffer first, so an old reply left here
    // would be taken for the new one.
    proxyReply_.clear();
    // The connect timer bounds the whole exchange: a proxy that never answers fails the
    // connect instead of holding the thread.
    startTimer(kConnectAndSendTimer);
    boost::asio::async_write(socket_, boost::asio::buffer(proxyRequest_),
                             [this](const boost::system::error_code& error, std::size_t) {
                                 handleProxyRequestWritten(error);
                             });
}

void KoTcpController::handleProxyRequestWritten(const boost::system::error_code& error) {
    if (closedByUs_) {
        return;
    }
    if (error) {
        KoTcpLog(kError, "TCP:proxy request failed %s (%u)", error.message().c_str(),
                 connectionId_.load());
        failConnect(kTcpErrNotConnected);
        return;
    }
    // The size limit makes the read fail when the header's end does not turn up within it, which
    // ends the connect like any other read error.
    boost::asio::async_read_until(
        socket_, boost::asio::dynamic_buffer(proxyReply_, KoTcpProxyExchange::kMaxReplyHeader),
        KoTcpProxyExchange::kHeaderEnd,
        [this](const boost::system::error_code& error, std::size_t headerLength) {
            handleProxyReply(error, headerLength);
        });
}

// `headerLength` counts up to and including the header's end, but the buffer may hold more: with
// 90 bytes read and a header of 80, the last 10 go to connected() as received data.
void KoTcpController::handleProxyReply(const boost::system::error_code& error,
                                       std::size_t headerLength) {
    if (closedByUs_) {
        return;
    }
    proxyExchange_ = false;
    cancelTimer(kConnectAndSendTimer);
    if (error) {
        KoTcpLog(kError, "TCP:proxy reply failed %s (%u)", error.message().c_str(),
                 connectionId_.load());
        failConnect(kTcpErrNotConnected);
        return;
    }
    if (!KoTcpProxyExchange::IsTunnelGranted(proxyReply_)) {
        KoTcpLog(kError, "TCP:proxy refused the tunnel: %s (%u)",
                 KoTcpProxyExchange::StatusLineForLog(proxyReply_).c_str(), connectionId_.load());
        failConnect(kTcpErrNotConnected);
        return;
    }
    // What the proxy sent after its header already belongs to the tunnel.
    connected(proxyReply_.substr(headerLength));
}

void KoTcpController::connected(const std::string& tunnelBytes) {
    // Must come first, since requestSend() and requestReceive() both refuse to work in an earlier
    // state.
    state_ = TcpState::Connected;
    // Starts just the first buffer queued during the connect; handleSend() goes on with the
    // others.
    if (!sendQueue_.empty()) {
        requestSend();
    }
    // Reported before any tunnel bytes, so the callback hears of the connection before its data.
    report(&ITCPCallback::OnTcpResultConnect, kXpErrSuccess);
    if (!tunnelBytes.empty() && callback_ != nullptr) {
        callback_->OnTcpRecvData(connectionId_, Buffer(new std::vector<unsigned char>(
                                                    tunnelBytes.begin(), tunnelBytes.end())));
    }
    // Carries out a Disconnect that came during the connect. No read is started, but queued data
    // still go out before the close.
    if (closeWhenConnected_) {
        closeWhenConnected_ = false;
        state_ = TcpState::Disconnecting;
        handlePostDisconnect();
        return;
    }
    // If the callback has called Disconnect meanwhile, the state is no longer Connected and this
    // starts nothing.
    requestReceive();
}

// The state is Idle before the report, so the callback may call Connect again at once.
void KoTcpController::failConnect(XpError result) {
    doClose();
    state_ = TcpState::Idle;
    report(&ITCPCallback::OnTcpResultConnect, result);
}

void KoTcpController::handlePostData(Buffer buffer) {
    sendQueue_.push_back(buffer);
    // The front buffer stays in the queue until its write has ended, so a size of 1 means that no
    // write is running. While connecting, requestSend() refuses and the buffer waits for
    // connected().
    if (sendQueue_.size() == 1) {
        requestSend();
    }
}

void KoTcpController::handlePostDisconnect() {
    // Read again because it may have moved since the post: a Disconnect made while Connecting can
    // find the connection Connected here, and then closes it directly.
    const TcpState current = state_;
    if (current == TcpState::Resolving || current == TcpState::Connecting) {
        closeWhenConnected_ = true;
        return;
    }
    if (current == TcpState::Idle) {
        return; // the connect failed meanwhile, which closed everything
    }
    if (closeAfterSending_) {
        return; // an earlier request already closes
    }
    closeAfterSending_ = true;
    cancelTimer(kReceiveTimer);
    // Data the camera sent before its close still goes out, bounded by the send timer.
    if (!writing_ && !sendQueue_.empty() && canSend()) {
        requestSend();
    }
    // Asked again because requestSend() may just have started a write; in that case handleSend()
    // closes after the last buffer.
    if (!writing_) {
        closeAndReport();
    }
}

// In Disconnecting, sending is allowed only once Disconnect has been handled. After the peer's
// close, queued buffers therefore rest until that call lets them out; after a failed send nothing
// more is written.
bool KoTcpController::canSend() const {
    if (sendFailed_ || closedByUs_) {
        return false;
    }
    return state_ == TcpState::Connected ||
           (closeAfterSending_ && state_ == TcpState::Disconnecting);
}

void KoTcpController::requestSend() {
    if (!canSend()) {
        KoTcpLog(kWarning,
                 "TCP:requestSend Rejected Sending Data. Connection ID = %u, TcpState = %d",
                 connectionId_.load(), static_cast<int>(state_.load()));
        return;
    }
    startTimer(kConnectAndSendTimer);
    writing_ = true;
    // Captured by the handler too, because Asio does not copy the bytes and they must live until
    // the write ends.
    const Buffer buffer = sendQueue_.front();
    boost::asio::async_write(
        socket_, boost::asio::buffer(*buffer),
        [this, buffer](const boost::system::error_code& error, std::size_t bytes) {
            handleSend(error, bytes, buffer);
        });
}

// The byte count is ignored because async_write succeeds only when the whole buffer has gone out.
void KoTcpController::handleSend(const boost::system::error_code& error, std::size_t, Buffer) {
    if (closedByUs_) {
        return;
    }
    writing_ = false;
    sendQueue_.pop_front();
    cancelTimer(kConnectAndSendTimer);
    XpError result = kXpErrSuccess;
    if (!error) {
        // Starts the next write before this one is reported, which sets writing_ again and keeps
        // the check at the end from closing too early.
        if (!sendQueue_.empty()) {
            requestSend();
        }
    } else {
        state_ = TcpState::Disconnecting;
        sendFailed_ = true;
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        result = convertError(error);
        KoTcpLog(isEndOfFile(error) ? kWarning : kError,
                 isEndOfFile(error) ? "TCP:handleSend detected %s (%u)"
                                    : "TCP:handleSend failed %s (%u)",
                 error.message().c_str(), connectionId_.load());
        // A failure is reported twice, first as a connection error and then as the result of this
        // buffer.
        report(&ITCPCallback::OnTcpError, result);
    }
    report(&ITCPCallback::OnTcpResultSendData, result);
    // With two buffers left at Disconnect, the first completion finds writing_ true again and goes
    // on; the second finds it false and closes.
    if (closeAfterSending_ && !writing_) {
        closeAndReport();
    }
}

void KoTcpController::requestReceive() {
    if (state_ != TcpState::Connected) {
        KoTcpLog(kWarning,
                 "TCP:requestReceive Rejected Receiving Data. Connection ID = %u, TcpState = %d",
                 connectionId_.load(), static_cast<int>(state_.load()));
        return;
    }
    // Measures the peer's silence: it starts with each wait and is cancelled when data or an error
    // arrive.
    startTimer(kReceiveTimer);
    // The buffer is made once the data are there, only as large as they are: a buffer of the
    // full size for every read would be cleared and faulted in mostly for nothing.
    socket_.async_wait(tcp::socket::wait_read,
                       [this](const boost::system::error_code& error) { handleReadable(error); });
}

void KoTcpController::handleReadable(const boost::system::error_code& error) {
    if (closedByUs_) {
        return;
    }
    if (error) {
        // Sends wait errors down the same path as read errors; that path does not touch the
        // buffer.
        handleReceive(error, 0, Buffer());
        return;
    }
    const Buffer buffer(new std::vector<unsigned char>(receiveSize()));
    // One read of whatever has arrived, up to the whole buffer: a composed read would stop
    // at Asio's 64 KiB per step, and each piece costs the camera a message of its own.
    socket_.async_read_some(
        boost::asio::buffer(*buffer),
        [this, buffer](const boost::system::error_code& error, std::size_t bytes) {
            handleReceive(error, bytes, buffer);
        });
}

// With 3000 bytes waiting it gives 3000, with 900000 it gives 524288, and with none it gives 1. A
// read into an empty buffer would succeed at once with 0 bytes, and the loop would spin without
// seeing the close.
std::size_t KoTcpController::receiveSize() {
    boost::system::error_code error;
    const std::size_t available = socket_.available(error);
    // At least one byte, so that the read still sees a close or a failure.
    return error ? 1 : std::min(std::max<std::size_t>(available, 1), kReceiveBufferSize);
}

void KoTcpController::handleReceive(const boost::system::error_code& error, std::size_t bytes,
                                    Buffer buffer) {
    if (closedByUs_) {
        return;
    }
    // Cancelled before the callback, so that the time it blocks does not count as silence of the
    // peer.
    cancelTimer(kReceiveTimer);
    if (!error) {
        if (callback_ == nullptr) {
            return;
        }
        if (bytes != 0) {
            // Fewer bytes may arrive than the buffer has room for, and the receiver has only the
            // vector's size to go by.
            buffer->resize(bytes);
            // Blocks until the camera has the data: the next read waits for it.
            callback_->OnTcpRecvData(connectionId_, buffer);
        }
        requestReceive();
        return;
    }
    // Only the receiving side is shut down; the socket stays open for data still to be sent, until
    // Disconnect leads to closeAndReport().
    state_ = TcpState::Disconnecting;
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_receive, ignored);
    KoTcpLog(isEndOfFile(error) ? kWarning : kError,
             isEndOfFile(error) ? "TCP:handleReceive detected %s (%u)"
                                : "TCP:handleReceive failed %s (%u)",
             error.message().c_str(), connectionId_.load());
    report(&ITCPCallback::OnTcpError, convertError(error));
}

void KoTcpController::closeAndReport() {
    doClose();
    state_ = TcpState::Idle;
    report(&ITCPCallback::OnTcpResultDisconnect, kXpErrSuccess);
}

void KoTcpController::startTimer(Timer timer) {
    boost::asio::deadline_timer& deadline = *timers_[timer];
    // A new expiry aborts the wait still pending on this timer, so the old handler gets
    // operation_aborted. Connecting and sending can share a timer because no send starts before
    // the connection stands.
    deadline.expires_from_now(timer == kReceiveTimer ? timeouts_.receive
                                                     : timeouts_.connectAndSend);
    timerArmed_[timer] = true;
    deadline.async_wait(
        [this, timer](const boost::system::error_code& error) { handleTimeout(error, timer); });
}

void KoTcpController::cancelTimer(Timer timer) {
    // cancel() cannot call back a handler that is already queued, so the flag has to tell it.
    timerArmed_[timer] = false;
    timers_[timer]->cancel();
}

// The armed flag catches a cancelled timer and the expiry one that was set again: if it now ends
// 30 seconds ahead, the old handler finds that time still to come and returns.
void KoTcpController::handleTimeout(const boost::system::error_code& error, Timer timer) {
    if (error == boost::asio::error::operation_aborted) {
        return;
    }
    // A wait that had already ended when its timer was cancelled or set again is no time-out.
    if (!timerArmed_[timer] ||
        timers_[timer]->expires_at() > boost::asio::deadline_timer::traits_type::now()) {
        return;
    }
    timerArmed_[timer] = false;
    KoTcpLog(kWarning, "TCP:timeout! state=%d", static_cast<int>(state_.load()));
    if (proxyExchange_) {
        failConnect(kTcpErrTimeout);
        return;
    }
    // Outside the proxy exchange a time-out is normally just reported: the pending operation goes
    // on, and the owner decides whether to disconnect.
    report(&ITCPCallback::OnTcpError, kTcpErrTimeout);
    if (timer == kConnectAndSendTimer && closeAfterSending_ && writing_) {
        closeAndReport(); // the peer took nothing in time: the close waits no longer
    }
}

// May run more than once, as a closed socket is skipped. It neither changes state_ nor reports;
// that is left to the callers, and the thread's final call does neither.
void KoTcpController::doClose() {
    cancelTimer(kConnectAndSendTimer);
    cancelTimer(kReceiveTimer);
    proxyExchange_ = false;
    // Closing aborts the pending operations, whose handlers run later and must find this flag set.
    closedByUs_ = true;
    if (socket_.is_open()) {
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }
}
