/*
 * Runs KoTcpController against an HTTP CONNECT proxy and checks the reports its callback gets, the
 * bytes on both ends, its state and its log. One fixture plays the proxy on a loopback listener,
 * so a test chooses the reply and its timing; the other starts Tinyproxy or Squid with a loopback
 * server behind it. Connect returns before the outcome is known and the reports come in later, so
 * a test first waits for a report or a byte count and then compares the recorded list.
 */
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "KoTcpController.h"
#include "KoTcpResultCodes.h"
#include "support/LoopbackPeer.h"
#include "support/ProxyProcess.h"
#include "support/RecordingTcpCallback.h"

namespace {

using Kind = RecordingTcpCallback::Kind;
using Report = RecordingTcpCallback::Report;
using State = KoTcpController::TcpState;
using ::testing::HasSubstr;

constexpr unsigned int kId = 3;
const XpStringT<char> kLoopback("127.0.0.1");
const char* const kRequest =
    "CONNECT camera-portal.example:443 HTTP/1.1\r\nHost: camera-portal.example:443\r\n\r\n";

// The test plays the proxy on a loopback port of its own.
class FakeProxyTest : public ::testing::Test {
protected:
    // Starts a connect to the portal through the fake proxy and takes its CONNECT request.
    LoopbackSocket startConnect(const KoTcpTimeouts& timeouts = KoTcpTimeouts()) {
        controller_.reset(new KoTcpController(&owner_, timeouts));
        // Success here says only that the connect is under way. The checks in this helper are
        // EXPECT because ASSERT needs a function that returns void.
        EXPECT_EQ(kXpErrSuccess, controller_->Connect(kId, "camera-portal.example", 443, kLoopback,
                                                      proxy_.Port()));
        LoopbackSocket client = proxy_.Accept();
        std::string request;
        EXPECT_TRUE(client.ReadUntil("\r\n\r\n", request));
        EXPECT_EQ(kRequest, request);
        return client;
    }

    CapturedLog log_;
    RecordingTcpCallback owner_;
    LoopbackListener proxy_;
    // Declared last and so destroyed first: the controller was given a pointer to owner_, which
    // must outlive it.
    std::unique_ptr<KoTcpController> controller_;
};

struct ReplyCase {
    const char* name;
    std::vector<std::string> segments; // written one after the other; then nothing more
    XpError result;
    std::string tunnelStart; // what the camera gets first when the tunnel opens
};

// Two rows look like grants but must fail: the 403 has its 200 only in a later header line, so the
// status line alone decides, and the filler row starts with a 200 but runs to 17 + 10 + 9000 + 4 =
// 9031 bytes, so its length is what fails it.
const ReplyCase kReplies[] = {
    {"Http10Grant", {"HTTP/1.0 200 Connection established\r\n\r\n"}, kXpErrSuccess, ""},
    {"SplitOverTwoSegments",
     {"HTTP/1.1 200 Connection est", "ablished\r\nProxy-agent: fake\r\n\r\n"},
     kXpErrSuccess,
     ""},
    {"TunnelBytesRightAfterTheHeader",
     {"HTTP/1.1 200 OK\r\n\r\nSSH-2.0-camera\r\n"},
     kXpErrSuccess,
     "SSH-2.0-camera\r\n"},
    {"ForbiddenWithAGrantFurtherDown",
     {"HTTP/1.1 403 Forbidden\r\nX-Note: HTTP/1.1 200\r\n\r\n"},
     kTcpErrNotConnected,
     ""},
    {"AuthenticationRequired",
     {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"},
     kTcpErrNotConnected,
     ""},
    {"HeaderOverTheCap",
     {"HTTP/1.1 200 OK\r\nX-Filler: " + std::string(9000, 'f') + "\r\n\r\n"},
     kTcpErrNotConnected,
     ""},
    {"ClosedWithoutAnswer", {}, kTcpErrNotConnected, ""},
};

class ProxyReplyTest : public FakeProxyTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ProxyReplyTest, OpensTheTunnelOnlyOnAGrantAndLeaksNoHeader) {
    LoopbackSocket client = startConnect();
    for (const std::string& segment : GetParam().segments) {
        ASSERT_TRUE(client.Write(segment));
    }
    // An empty list means the close is the proxy's whole answer. In the other cases the socket
    // stays open, so the controller has to decide from the bytes alone.
    if (GetParam().segments.empty()) {
        client.Close();
    }
    ASSERT_TRUE(owner_.WaitForReport(Kind::Connect));
    EXPECT_EQ((std::vector<Report>{{Kind::Connect, kId, static_cast<int>(GetParam().result)}}),
              owner_.Reports());

    if (GetParam().result != kXpErrSuccess) {
        EXPECT_EQ(State::Idle, controller_->State());
        std::string rest;
        // After ClosedWithoutAnswer the test's own end is already shut, so IsOpen stops the read;
        // otherwise the read ends when the controller closes.
        EXPECT_TRUE(!client.IsOpen() || client.ReadUntilClosed(rest)) << "the socket was closed";
        return;
    }
    ASSERT_TRUE(client.Write("from the portal"));
    // Header bytes passed on to the owner would shift this text. With the SSH greeting, 16 + 15 =
    // 31 bytes are awaited, first the greeting, then the portal's text.
    const std::string expected = GetParam().tunnelStart + "from the portal";
    ASSERT_TRUE(owner_.WaitForReceived(expected.size()));
    EXPECT_EQ(expected, owner_.Received());
    ASSERT_EQ(kXpErrSuccess, controller_->SendData(TcpBytes("from the camera")));
    std::string sent;
    ASSERT_TRUE(client.ReadExactly(15, sent));
    EXPECT_EQ("from the camera", sent);
}

INSTANTIATE_TEST_SUITE_P(Replies, ProxyReplyTest, ::testing::ValuesIn(kReplies),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                             return info.param.name;
                         });

TEST_F(FakeProxyTest, ASilentProxyFailsTheConnectWhenTheTimeoutPasses) {
    KoTcpTimeouts timeouts;
    timeouts.connectAndSend = boost::posix_time::milliseconds(250);
    // The request is taken but never answered, so only the 250 ms limit can end this connect.
    LoopbackSocket client = startConnect(timeouts);
    ASSERT_TRUE(owner_.WaitForReport(Kind::Connect));
    std::string rest;
    EXPECT_TRUE(client.ReadUntilClosed(rest));
    controller_.reset();
    EXPECT_EQ((std::vector<Report>{{Kind::Connect, kId, static_cast<int>(kTcpErrTimeout)}}),
              owner_.Reports());
    EXPECT_THAT(log_.Lines(), testing::Contains(HasSubstr("TCP:timeout! state=2")));
}

TEST_F(FakeProxyTest, DataQueuedWhileTheProxyDecidesGoesOutInOrderAfterTheGrant) {
    LoopbackSocket client = startConnect();
    // startConnect has already read the CONNECT request, so the controller is waiting for the
    // reply: both buffers are accepted but must not go out yet.
    ASSERT_EQ(kXpErrSuccess, controller_->SendData(TcpBytes("first ")));
    ASSERT_EQ(kXpErrSuccess, controller_->SendData(TcpBytes("second")));
    ASSERT_TRUE(client.Write("HTTP/1.1 200 OK\r\n\r\n"));
    std::string sent;
    ASSERT_TRUE(client.ReadExactly(12, sent));
    EXPECT_EQ("first second", sent);
    // The peer can have the bytes before the controller has reported both sends, so wait for all
    // three reports.
    ASSERT_TRUE(owner_.WaitForReports(3));
    EXPECT_EQ((std::vector<Report>{
                  {Kind::Connect, kId, 0}, {Kind::SendData, kId, 0}, {Kind::SendData, kId, 0}}),
              owner_.Reports());
    // Only the first queued buffer found the connection not yet open.
    const std::vector<std::string> lines = log_.Lines();
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                  return line.find("TCP:requestSend Rejected Sending Data") != std::string::npos;
              }));
}

// A real proxy from the system's packages between the controller and a loopback server.
class RealProxyTest : public ::testing::TestWithParam<ProxyProcess::Program> {
protected:
    void SetUp() override {
        try {
            proxy_.reset(new ProxyProcess(GetParam(), {target_.Port(), unreachable_.Port()}));
        } catch (const std::exception& failure) {
            // FAIL in SetUp keeps the test body from running, so no test meets a null proxy_ or
            // controller_.
            FAIL() << failure.what();
        }
        controller_.reset(new KoTcpController(&owner_));
    }

    XpError connectThroughProxy(unsigned short targetPort) {
        EXPECT_EQ(kXpErrSuccess,
                  controller_->Connect(kId, kLoopback, targetPort, kLoopback, proxy_->Port()));
        EXPECT_TRUE(owner_.WaitForReport(Kind::Connect));
        const std::vector<Report> reports = owner_.Reports();
        // A wait that ran out leaves the list empty; kXpErrGeneric then fails the caller's
        // comparison instead of indexing an empty vector.
        return reports.empty() ? kXpErrGeneric : static_cast<XpError>(reports[0].result);
    }

    CapturedLog log_;
    LoopbackListener target_;
    RefusingPort unreachable_;
    std::unique_ptr<ProxyProcess> proxy_;
    RecordingTcpCallback owner_;
    std::unique_ptr<KoTcpController> controller_;
};

TEST_P(RealProxyTest, TunnelCarriesDataBothWays) {
    ASSERT_EQ(kXpErrSuccess,
              controller_->Connect(kId, kLoopback, target_.Port(), kLoopback, proxy_->Port()));
    LoopbackSocket server = target_.Accept();
    ASSERT_TRUE(server.IsOpen()) << "the proxy never reached the server";
    ASSERT_TRUE(owner_.WaitForReport(Kind::Connect));
    ASSERT_EQ((std::vector<Report>{{Kind::Connect, kId, 0}}), owner_.Reports());

    ASSERT_EQ(kXpErrSuccess, controller_->SendData(TcpBytes("ping from the camera")));
    std::string request;
    ASSERT_TRUE(server.ReadExactly(20, request));
    EXPECT_EQ("ping from the camera", request);
    ASSERT_TRUE(server.Write("pong from the portal"));
    ASSERT_TRUE(owner_.WaitForReceived(20));
    EXPECT_EQ("pong from the portal", owner_.Received());

    ASSERT_EQ(kXpErrSuccess, controller_->Disconnect());
    std::string rest;
    // The close has to travel through the proxy: the server's read ends only when the proxy passes
    // it on.
    EXPECT_TRUE(server.ReadUntilClosed(rest));
    ASSERT_TRUE(owner_.WaitForReport(Kind::Disconnect));
    EXPECT_EQ((std::vector<Report>{
                  {Kind::Connect, kId, 0}, {Kind::SendData, kId, 0}, {Kind::Disconnect, kId, 0}}),
              owner_.Reports());
}

TEST_P(RealProxyTest, PortTheProxyRefusesFailsTheConnect) {
    // Its port is not among those given to the proxy in SetUp, so the refusal is the proxy's own.
    RefusingPort notAllowed;
    EXPECT_EQ(kTcpErrNotConnected, connectThroughProxy(notAllowed.Port()));
    EXPECT_EQ(State::Idle, controller_->State());
    EXPECT_THAT(log_.Lines(),
                testing::Contains(HasSubstr("TCP:proxy refused the tunnel: HTTP/1.1 403")));
}

TEST_P(RealProxyTest, UnreachableTargetFailsTheConnect) {
    EXPECT_EQ(kTcpErrNotConnected, connectThroughProxy(unreachable_.Port()));
    // This port is on the proxy's list, so the failure comes from the connect behind it. The
    // prefix 50 matches 502 as well as 503, so the two programs need not agree on the code.
    EXPECT_THAT(log_.Lines(),
                testing::Contains(HasSubstr("TCP:proxy refused the tunnel: HTTP/1.1 50")));
}

INSTANTIATE_TEST_SUITE_P(Proxies, RealProxyTest,
                         ::testing::Values(ProxyProcess::Program::Tinyproxy,
                                           ProxyProcess::Program::Squid),
                         [](const ::testing::TestParamInfo<ProxyProcess::Program>& info) {
                             return info.param == ProxyProcess::Program::Tinyproxy
                                        ? std::string("Tinyproxy")
                                        : std::string("Squid");
                         });

} // namespace
