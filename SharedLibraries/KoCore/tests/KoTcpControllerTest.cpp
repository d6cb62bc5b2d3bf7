/*
 * Drives KoTcpController over loopback connections, mostly direct ones, from connect through
 * sending and receiving to timeouts, failures and close. The calls return at once with whether
 * they were accepted; how they end arrives later, as reports to a RecordingTcpCallback made from
 * the controller's connection thread. The tests therefore wait for a certain report before they
 * compare the full list, which also shows a duplicate, missing or misplaced report. Tests that
 * need their own timeouts call makeController first, since connect() builds a default controller
 * only when there is none.
 */
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "KoTcpController.h"
#include "KoTcpResultCodes.h"
#include "support/LoopbackPeer.h"
#include "support/RecordingTcpCallback.h"

namespace {

using Kind = RecordingTcpCallback::Kind;
using Report = RecordingTcpCallback::Report;
using State = KoTcpController::TcpState;
using ::testing::HasSubstr;

constexpr unsigned int kId = 7;
const XpStringT<char> kLoopback("127.0.0.1");
// An empty proxy name together with port 0 asks for a direct connect; kHalfProxies covers one set
// without the other.
const XpStringT<char> kNoProxy("");
// Short enough that no test waits long, long enough for a loopback connect under load.
const boost::posix_time::time_duration kShortTimeout = boost::posix_time::milliseconds(250);

std::vector<std::string> linesWith(const std::vector<std::string>& lines, const char* text) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [text](const std::string& line) { return line.find(text) != std::string::npos; });
    return found;
}

// One connection controller and the loopback server it talks to.
class KoTcpControllerTest : public ::testing::Test {
protected:
    void makeController(const KoTcpTimeouts& timeouts = KoTcpTimeouts()) {
        controller_.reset(new KoTcpController(&owner_, timeouts));
    }

    // Connects directly to the server and returns the server's end.
    LoopbackSocket connect() {
        if (!controller_) {
            makeController();
        }
        EXPECT_EQ(kXpErrSuccess, controller_->Connect(kId, kLoopback, server_.Port(), kNoProxy, 0));
        LoopbackSocket peer = server_.Accept();
        EXPECT_TRUE(peer.IsOpen());
        EXPECT_TRUE(owner_.WaitForReport(Kind::Connect));
        // Callers build on this: their own expected lists start with this one Connect report.
        EXPECT_EQ((std::vector<Report>{{Kind::Connect, kId, 0}}), owner_.Reports());
        return peer;
    }

    CapturedLog log_;
    RecordingTcpCallback owner_;
    LoopbackListener server_;
    // Declared last and so destroyed first, while owner_, whose address it was given, still
    // exists.
    std::unique_ptr<KoTcpController> controller_;
};

TEST_F(KoTcpControllerTest, CarriesDataBothWaysWithDataFromBeforeTheConnectFirst) {
    makeController();
    // Connect returns before the connection exists, so the two sends below come in while it is
    // being made.
    ASSERT_EQ(kXpErrSuccess, controller_->Connect(kId, kLoopback, server_.Port(), kNoProxy, 0));
    // Still resolving: the buffers wait in the queue, in order.
    const std::string requestLine = "GET / HTTP/1.1\r\n";
    const std::string header = "Host: camera\r\n\r\n";
    ASSERT_EQ(kXpErrSuccess, controller_->SendData(TcpBytes(requestLine)));
    ASSERT_EQ(kXpErrSuccess, controller_->SendData(TcpBytes(header)));
    LoopbackSocket peer = server_.Accept();
    ASSERT_TRUE(peer.IsOpen());

    std::string request;
    ASSERT_TRUE(peer.ReadExactly(requestLine.size() + header.size(), request));
    EXPECT_EQ(requestLine + header, request);
    const std::string answer = "HTTP/1.1 204 No Content\r\n\r\n";
    ASSERT_TRUE(peer.Write(answer));
    ASSERT_TRUE(owner_.WaitForReceived(answer.size()));
    EXPECT_EQ(answer, owner_.Received());
    // The peer may have read the bytes before the second send is reported, so the list is compared
    // only once three reports are in.
    ASSERT_TRUE(owner_.WaitForReports(3));
    EXPECT_EQ(State::Connected, controller_->State());
    EXPECT_EQ((std::vector<Report>{
                  {Kind::Connect, kId, 0}, {Kind::SendData, kId, 0}, {Kind::SendData, kId, 0}}),
              owner_.Reports());
}

struct FailedConnectCase {
    const char* name;
    std::string host;
    // Codes differ by where the name fails: the 64-byte label, one over the limit, ends in the
    // resolver's 0xC525, while a space, a line end or 256 bytes in total gives
    // kTcpErrNotConnected.
    XpError result;
};

// A label over 63 bytes is refused by the resolver itself, without asking a name server.
const FailedConnectCase kFailedConnects[] = {
    {"UnknownHost", std::string(64, 'x') + ".invalid", 0xC525},
    {"NameWithSpace", "127.0.0.1 x", kTcpErrNotConnected},
    {"NameWithLineEnd", "127.0.0.1\r\nX: y", kTcpErrNotConnected},
    {"NameOver255Bytes", std::string(256, 'a'), kTcpErrNotConnected},
};

class FailedConnectTest : public KoTcpControllerTest,
                          public ::testing::WithParamInterface<FailedConnectCase> {};

TEST_P(FailedConnectTest, ReportsOnceWithTheCode) {
    makeController();
    // Even a malformed name is accepted here; its failure arrives only as the Connect report.
    ASSERT_EQ(kXpErrSuccess, controller_->Connect(kId, XpStringT<char>(GetParam().host),
                                                  server_.Port(), kNoProxy, 0));
    ASSERT_TRUE(owner_.WaitForReport(Kind::Connect));
    controller_.reset(); // anything still pending would have reported by now
    EXPECT_EQ((std::vector<Report>{{Kind::Connect, kId, static_cast<int>(GetParam().result)}}),
              owner_.Reports());
}

INSTANTIATE_TEST_SUITE_P(Connects, FailedConnectTest, ::testing::ValuesIn(kFailedConnects),
                         [](const ::testing::TestParamInfo<FailedConnectCase>& info) {
                             return info.param.name;
                         });

TEST_F(KoTcpControllerTest, RefusedConnectReportsTheCodeAndEndsIdle) {
    RefusingPort refusing;
    makeController();
    ASSERT_EQ(kXpErrSuccess, controller_->Connect(kId, kLoopback, refusing.Port(), kNoProxy, 0));
    ASSERT_TRUE(owner_.WaitForReport(Kind::Connect));
    EXPECT_EQ((std::vector<Report>{{Kind::Connect, kId, 0xC50C}}), owner_.Reports());
    EXPECT_EQ(State::Idle, controller_->State());
    // The failed connect left the controller idle, so this is refused by the return value and not
    // queued for a later connect.
    EXPECT_EQ(kTcpErrInvalidState, controller_->SendData(TcpBytes("late")));
    EXPECT_THAT(log_.Lines(), testing::Contains(HasSubstr("TCP:handleConnect failed")));
}

struct HalfProxyCase {
    const char* name;
    const char* proxyHost;
    unsigned short proxyPort;
};

const HalfProxyCase kHalfProxies[] = {
    {"HostWithoutPort", "127.0.0.1", 0},
    {"PortWithoutHost", "", 3128},
};

class HalfProxyTest : public KoTcpControllerTest,
                      public ::testing::WithParamInterface<HalfProxyCase> {};

TEST_P(HalfProxyTest, ConnectsDirectly) {
    makeController();
    ASSERT_EQ(kXpErrSuccess,
              controller_->Connect(kId, kLoopback, server_.Port(),
                                   XpStringT<char>(GetParam().proxyHost), GetParam().proxyPort));
    LoopbackSocket peer = server_.Accept();
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(owner_.WaitForReport(Kind::Connect));
    ASSERT_EQ(kXpErrSuccess, controller_->SendData(TcpBytes("hello")));
    std::string first;
    // Five bytes are enough to tell: a CONNECT request would start with CONNE.
    ASSERT_TRUE(peer.ReadExactly(5, first));
    EXPECT_EQ("hello", first); // no CONNECT request came first
}

INSTANTIATE_TEST_SUITE_P(Proxies, HalfProxyTest, ::testing::ValuesIn(kHalfProxies),
                         [](const ::testing::TestParamInfo<HalfProxyCase>& info) {
                             return info.param.name;
                         });

struct PeerCloseCase {
    const char* name;
    bool reset; // the peer aborts the connection instead of closing it
    int code;
    // Expected pieces of the one log line about the failed read: the level column and the verb of
    // the message.
    const char* level;
    const char* verb;
};

// Nothing is waiting to be read when the peer goes: the read must still see its going.
const PeerCloseCase kPeerCloses[] = {
    {"CloseIsEndOfFileLoggedAsAWarning", false, 0xC52C, "@   WARN@", "detected"},
    {"ResetIsAnErrorLoggedAsSuch", true, 0xC50D, "@  ERROR@", "failed"},
};

class PeerCloseTest : public KoTcpControllerTest,
                      public ::testing::WithParamInterface<PeerCloseCase> {};

TEST_P(PeerCloseTest, IsReportedOnceAndEndsTheSending) {
    LoopbackSocket peer = connect();
    if (GetParam().reset) {
        // Lingering switched on with zero seconds makes close() send a reset instead of the normal
        // end of stream, which is what the second row needs.
        const linger abort{1, 0};
        ASSERT_EQ(0, ::setsockopt(peer.Fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort));
    }
    peer.Close();
    ASSERT_TRUE(owner_.WaitForReport(Kind::Error));
    EXPECT_EQ((std::vector<Report>{{Kind::Connect, kId, 0}, {Kind::Error, kId, GetParam().code}}),
              owner_.Reports());
    // After the peer's going the controller stands at Disconnecting, not Idle: no Disconnect
    // report has come, yet new data is already refused.
    EXPECT_EQ(State::Disconnecting, controller_->State());
    EXPECT_EQ(kTcpErrInvalidState, controller_->SendData(TcpBytes("late")));
    const std::vector<std::string> lines = linesWith(log_.Lines(), "TCP:handleReceive");
    ASSERT_EQ(1u, lines.size());
    EXPECT_THAT(lines[0], HasSubstr(GetParam().level));
    EXPECT_THAT(lines[0], HasSubstr(GetParam().verb));
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerCloseTest, ::testing::ValuesIn(kPeerCloses),
                         [](const ::testing::TestParamInfo<PeerCloseCase>& info) {
                             return info.param.name;
                         });

TEST_F(KoTcpControllerTest, OwnDisconnectReportsTheCloseAndNoError) {
    LoopbackSocket peer = connect();
    ASSERT_EQ(kXpErrSuccess, controller_->Disconnect());
    std::string rest;
    ASSERT_TRUE(peer.ReadUntilClosed(rest));
    ASSERT_TRUE(owner_.WaitForReport(Kind::Disconnect));
    EXPECT_EQ(State::Idle, controller_->State());
    // The close is complete once it is reported, so a second Disconnect is out of state and
    // refused.
    EXPECT_EQ(kTcpErrInvalidState, controller_->Disconnect());

    // A new connect runs on the connection thread after everything the close set off.
    ASSERT_EQ(kXpErrSuccess, controller_->Connect(kId + 1, kLoopback, server_.Port(), kNoProxy, 0));
    LoopbackSocket second = server_.Accept();
    ASSERT_TRUE(owner_.WaitForReports(3));
    // The new id tells the two connects apart. An Error in between would mean the controller's own
    // close had been taken for a failed read.
    EXPECT_EQ((std::vector<Report>{{Kind::Connect, kId, 0},
                                   {Kind::Disconnect, kId, 0},
                                   {Kind::Connect, kId + 1, 0}}),
              owner_.Reports());
}

TEST_F(KoTcpControllerTest, DataSentJustBeforeTheDisconnectReachesThePeer) {
    LoopbackSocket peer = connect();
    // The peer reads nothing until after Disconnect, so the close has to let this 8 MiB buffer and
    // the 3 bytes behind it drain first.
    const std::string payload(8 * 1024 * 1024, 'd');
    ASSERT_EQ(kXpErrSuccess, controller_->SendData(TcpBytes(payload)));
    ASSERT_EQ(kXpErrSuccess, controller_->SendData(TcpBytes("end")));
    ASSERT_EQ(kXpErrSuccess, controller_->Disconnect());
    EXPECT_EQ(kTcpErrInvalidState, controller_->SendData(TcpBytes("after the close")));

    std::string received;
    ASSERT_TRUE(peer.ReadUntilClosed(received));
    EXPECT_EQ(payload.size() + 3, received.size());
    EXPECT_TRUE(received == payload + "end");
    ASSERT_TRUE(owner_.WaitForReport(Kind::Disconnect));
    EXPECT_EQ((std::vector<Report>{{Kind::Connect, kId, 0},
                                   {Kind::SendData, kId, 0},
                                   {Kind::SendData, kId, 0},
                                   {Kind::Disconnect, kId, 0}}),
              owner_.Reports());
}

TEST_F(KoTcpControllerTest, CloseWaitsForThePeerNoLongerThanTheSendTimeout) {
    KoTcpTimeouts timeouts;
    timeouts.connectAndSend = kShortTimeout;
    makeController(timeouts);
    // Set before connect() so that the limit applies from the start of the connection.
    server_.LimitReceiveBuffer(64 * 1024);
    LoopbackSocket peer = connect();
    // More than the socket buffers hold while the peer reads nothing.
    ASSERT_EQ(kXpErrSuccess, controller_->SendData(TcpBytes(std::string(16 * 1024 * 1024, 's'))));
    ASSERT_EQ(kXpErrSuccess, controller_->Disconnect());
    ASSERT_TRUE(owner_.WaitForReport(Kind::Disconnect));
    // The unfinished send gets no SendData report. The timeout comes first as an Error, then the
    // close is completed although the peer never read.
    EXPECT_EQ((std::vector<Report>{
                  {Kind::Connect, kId, 0}, {Kind::Error, kId, 0xC504}, {Kind::Disconnect, kId, 0}}),
              owner_.Reports());
    EXPECT_EQ(State::Idle, controller_->State());
}

TEST_F(KoTcpControllerTest, ReceiveTimeoutIsReportedAndTheConnectionStays) {
    KoTcpTimeouts timeouts;
    timeouts.receive = kShortTimeout;
    makeController(timeouts);
    LoopbackSocket peer = connect();
    // The peer stays silent, so the 250 ms receive limit passes. Unlike the send limit during a
    // close, it only reports: the connection stays open.
    ASSERT_TRUE(owner_.WaitForReport(Kind::Error));
    EXPECT_EQ((std::vector<Report>{{Kind::Connect, kId, 0}, {Kind::Error, kId, 0xC504}}),
              owner_.Reports());
    EXPECT_THAT(log_.Lines(), testing::Contains(HasSubstr("TCP:timeout! state=3")));

    // Arrives although the timeout has been reported, so the read must still be pending or have
    // been started again.
    ASSERT_TRUE(peer.Write("late"));
    ASSERT_TRUE(owner_.WaitForReceived(4));
    EXPECT_EQ("late", owner_.Received());
    EXPECT_EQ(State::Connected, controller_->State());
}

TEST_F(KoTcpControllerTest, CallsOutOfStateAreRefusedWith0xC503) {
    makeController();
    EXPECT_EQ(kTcpErrInvalidState, controller_->Disconnect());
    EXPECT_EQ(kTcpErrInvalidState, controller_->SendData(TcpBytes("x")));

    // The server never answers the CONNECT request: the connect stays under way.
    ASSERT_EQ(kXpErrSuccess, controller_->Connect(kId, kLoopback, 443, kLoopback, server_.Port()));
    // A second Connect is refused and leaves the first one running, as the request read below
    // shows.
    EXPECT_EQ(kTcpErrInvalidState,
              controller_->Connect(kId, kLoopback, 443, kLoopback, server_.Port()));
    LoopbackSocket proxy = server_.Accept();
    ASSERT_TRUE(proxy.IsOpen());
    std::string request;
    ASSERT_TRUE(proxy.ReadUntil("\r\n\r\n", request));
    EXPECT_EQ(State::Connecting, controller_->State());
    EXPECT_EQ(kXpErrSuccess, controller_->SendData(TcpBytes("queued")));

    controller_.reset(); // does not wait for the proxy, and reports nothing
    EXPECT_TRUE(owner_.Reports().empty());
    const std::vector<std::string> lines = log_.Lines();
    // One line for each refused call; the accepted Connect and SendData must add none.
    EXPECT_EQ(1u, linesWith(lines, "TCP:Connect Invalid Operation").size());
    EXPECT_EQ(1u, linesWith(lines, "TCP:Disconnect Invalid Operation").size());
    EXPECT_EQ(1u, linesWith(lines, "TCP:SendData Invalid Operation(0)").size());
}

// The camera may close a connection before the host has made it; the close must not be lost.
TEST_F(KoTcpControllerTest, ACloseWhileConnectingClosesOnceConnectedAfterTheQueuedData) {
    // The two rounds catch the connect at different stages. Each has its own callback and
    // controller, so its report list starts empty.
    for (const bool throughProxy : {false, true}) {
        SCOPED_TRACE(throughProxy ? "proxy still answering" : "still resolving");
        RecordingTcpCallback owner;
        KoTcpController controller(&owner);
        // Through the proxy the connect stays under way until the test answers for it.
        ASSERT_EQ(kXpErrSuccess,
                  throughProxy ? controller.Connect(kId, kLoopback, 443, kLoopback, server_.Port())
                               : controller.Connect(kId, kLoopback, server_.Port(), kNoProxy, 0));
        LoopbackSocket peer;
        if (throughProxy) {
            peer = server_.Accept();
            std::string request;
            ASSERT_TRUE(peer.ReadUntil("\r\n\r\n", request));
            ASSERT_EQ(State::Connecting, controller.State());
        }
        ASSERT_EQ(kXpErrSuccess, controller.SendData(TcpBytes("last words")));
        // Accepted while connecting, but it must wait: the connect has to finish and the queued
        // data go out before the socket closes.
        ASSERT_EQ(kXpErrSuccess, controller.Disconnect());
        if (throughProxy) {
            ASSERT_TRUE(peer.Write("HTTP/1.1 200 Connection established\r\n\r\n"));
        } else {
            peer = server_.Accept();
        }

        std::string received;
        ASSERT_TRUE(peer.ReadUntilClosed(received));
        EXPECT_EQ("last words", received);
        ASSERT_TRUE(owner.WaitForReport(Kind::Disconnect));
        EXPECT_EQ((std::vector<Report>{{Kind::Connect, kId, 0},
                                       {Kind::SendData, kId, 0},
                                       {Kind::Disconnect, kId, 0}}),
                  owner.Reports());
        EXPECT_EQ(State::Idle, controller.State());
    }
}

TEST_F(KoTcpControllerTest, ACloseWhileConnectingToARefusingPortReportsOnlyTheFailure) {
    RefusingPort refusing;
    makeController();
    ASSERT_EQ(kXpErrSuccess, controller_->Connect(kId, kLoopback, refusing.Port(), kNoProxy, 0));
    ASSERT_EQ(kXpErrSuccess, controller_->Disconnect());
    ASSERT_TRUE(owner_.WaitForReport(Kind::Connect));
    controller_.reset(); // anything still pending would have reported by now
    // The failed connect settles the requested close as well: no connection was made, so no
    // Disconnect report follows.
    EXPECT_EQ((std::vector<Report>{{Kind::Connect, kId, 0xC50C}}), owner_.Reports());
}

TEST_F(KoTcpControllerTest, ABlockedReceiverStallsThePeer) {
    LoopbackSocket peer = connect();
    // The callback blocks from here on, and with it the controller's reading, until
    // ReleaseReceivedData.
    owner_.HoldReceivedData();
    // The peer writes until its writes stall; without pacing it would reach the cap.
    const std::size_t cap = 256 * 1024 * 1024;
    const std::string chunk(64 * 1024, 'b');
    std::size_t written = 0;
    // The first chunk goes alone so that a receive call is known to be held before the stall is
    // measured.
    ASSERT_TRUE(peer.Write(chunk));
    written += chunk.size();
    ASSERT_TRUE(owner_.WaitForReceiveCalls(1));
    // A quarter second without room counts as stalled.
    std::size_t more = chunk.size();
    while (more != 0 && written < cap) {
        // WriteSome may take part of a chunk, so its return value is added up and not the chunk
        // size; 0 after 250 ms ends the loop. The cap is 4096 chunks of 64 KiB, reached only if
        // nothing holds the peer back.
        more = peer.WriteSome(chunk, 250);
        written += more;
    }
    EXPECT_LT(written, cap);
    EXPECT_EQ(1u, owner_.ReceiveCalls()); // nothing more was read while the first waited

    owner_.ReleaseReceivedData();
    // written is now the exact number of bytes the peer got rid of, so none may be lost or doubled
    // across the stall.
    ASSERT_TRUE(owner_.WaitForReceived(written));
    EXPECT_TRUE(owner_.Received() == std::string(written, 'b'));
    // What waited in the socket went on in reads of up to the whole buffer, not in the
    // 64 KiB steps of a composed read.
    EXPECT_LE(owner_.LargestReceive(), 512u * 1024u);
    // Strictly greater: 65536 bytes at most per call would mean the reads go in 64 KiB steps. The
    // upper bound above is 524288 bytes.
    EXPECT_GT(owner_.LargestReceive(), 64u * 1024u);
}

TEST_F(KoTcpControllerTest, AThrowingReceiverIsLoggedAndTheThreadGoesOn) {
    LoopbackSocket peer = connect();
    // The exception leaves the callback on the controller's thread, where it would end the process
    // if nobody caught it.
    owner_.ThrowOnNextReceivedData();
    ASSERT_TRUE(peer.Write("boom"));
    ASSERT_TRUE(owner_.WaitForReceiveCalls(1));

    ASSERT_EQ(kXpErrSuccess, controller_->Disconnect());
    // This report comes from the same thread, so its arrival shows that the thread outlived the
    // exception.
    ASSERT_TRUE(owner_.WaitForReport(Kind::Disconnect));
    EXPECT_THAT(log_.Lines(), testing::Contains(HasSubstr("TCP: exception!")));
}

} // namespace
