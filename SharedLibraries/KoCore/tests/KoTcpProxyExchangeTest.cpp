/*
 * Checks the text side of opening a tunnel through an HTTP proxy: building the CONNECT request,
 * judging the proxy's reply, deciding which host names may go into the request, and shortening a
 * status line for the log. Replies and host names are tables whose rows each run as a separate
 * test case, while the request and the log line are compared with exact strings.
 */
#include <string>

#include <gtest/gtest.h>

#include "KoTcpProxyExchange.h"

namespace {

using namespace KoTcpProxyExchange;

struct ReplyCase {
    const char* name;
    const char* header;
    bool granted;
};

// The status must be exactly three digits, followed by a space or the end of the line: "200\r\n"
// is granted, but "2000", "20" and "200OK" are not.
const ReplyCase kReplies[] = {
    {"Http10", "HTTP/1.0 200 Connection established\r\n\r\n", true},
    {"Http11", "HTTP/1.1 200 OK\r\nProxy-agent: test\r\n\r\n", true},
    {"AnyTwoHundred", "HTTP/1.1 204 No Content\r\n\r\n", true},
    {"NoReason", "HTTP/1.1 200\r\n\r\n", true},
    {"Forbidden", "HTTP/1.1 403 Forbidden\r\n\r\n", false},
    {"Unavailable", "HTTP/1.1 503 Service Unavailable\r\n\r\n", false},
    // Only the status line counts, not a "200" further down.
    {"GrantInALaterLine", "HTTP/1.1 407 Proxy Authentication Required\r\nX: HTTP/1.1 200\r\n\r\n",
     false},
    {"UnknownVersion", "HTTP/1.2 200 OK\r\n\r\n", false},
    {"HttpTwo", "HTTP/2 200\r\n\r\n", false},
    {"FourDigitStatus", "HTTP/1.1 2000 OK\r\n\r\n", false},
    {"TwoDigitStatus", "HTTP/1.1 20 OK\r\n\r\n", false},
    {"LeadingSpace", " HTTP/1.1 200 OK\r\n\r\n", false},
    {"NoSpaceBeforeReason", "HTTP/1.1 200OK\r\n\r\n", false},
    {"Empty", "", false},
};

class TunnelGrantTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(TunnelGrantTest, ReadsTheStatusLine) {
    EXPECT_EQ(GetParam().granted, IsTunnelGranted(GetParam().header));
}

INSTANTIATE_TEST_SUITE_P(Replies, TunnelGrantTest, ::testing::ValuesIn(kReplies),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                             return info.param.name;
                         });

struct HostCase {
    const char* name;
    // A std::string, because the Nul row needs its zero byte kept: the explicit length of 12
    // counts 7 letters, the zero and ".com".
    std::string host;
    bool acceptable;
};

// The length limit lies between 255 bytes, accepted, and 256, refused. Bytes above 0x7F pass, but
// space, tab, line breaks, 0x7F and zero do not. The Utf8 literal is split because the "c" of
// "cher" would otherwise be read as a further hex digit of \xBC.
const HostCase kHosts[] = {
    {"Name", "camera-portal.example.com", true},
    {"Address", "192.0.2.7", true},
    {"Utf8",
     "b\xC3\xBC"
     "cher.example",
     true},
    {"LongestName", std::string(255, 'a'), true},
    {"TooLong", std::string(256, 'a'), false},
    {"Space", "example.com evil", false},
    {"HeaderInjection", "example.com:443 HTTP/1.1\r\nX-Evil: 1\r\n", false},
    {"Tab", "example\t.com", false},
    {"Delete", "example\x7F.com", false},
    {"Nul", std::string("example\0.com", 12), false},
};

class HostNameTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostNameTest, RefusesWhatCouldChangeTheRequest) {
    EXPECT_EQ(GetParam().acceptable, IsAcceptableHostName(GetParam().host));
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostNameTest, ::testing::ValuesIn(kHosts),
                         [](const ::testing::TestParamInfo<HostCase>& info) {
                             return info.param.name;
                         });

TEST(ProxyExchangeTest, RequestNamesTheTargetTwice) {
    EXPECT_EQ("CONNECT camera.example:443 HTTP/1.1\r\nHost: camera.example:443\r\n\r\n",
              ConnectRequest("camera.example", 443));
    EXPECT_EQ("CONNECT 127.0.0.1:8 HTTP/1.1\r\nHost: 127.0.0.1:8\r\n\r\n",
              ConnectRequest("127.0.0.1", 8));
}

TEST(ProxyExchangeTest, StatusLineForLogIsOneShortPrintableLine) {
    EXPECT_EQ("HTTP/1.1 403 Forbidden", StatusLineForLog("HTTP/1.1 403 Forbidden\r\nX: y\r\n\r\n"));
    // The escape byte and 0xFF each become one "?", while the printable "[31m" between them stays.
    EXPECT_EQ("HTTP/1.1 403 ?[31m?", StatusLineForLog("HTTP/1.1 403 \x1b[31m\xff\r\n"));
    // A line of 200 characters is cut to its first 80, with no mark for the cut.
    EXPECT_EQ(std::string(80, 'x'), StatusLineForLog(std::string(200, 'x') + "\r\n"));
}

} // namespace
