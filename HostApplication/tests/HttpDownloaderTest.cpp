/*
 * Checks which replies count as a download and that a failed one leaves the caller's buffer empty.
 * A loopback server gives canned replies, and the downloader runs with limits short enough for a
 * test. The cases turn on the status, the body size, redirects, the URL's scheme, silence from the
 * server and a port nobody listens on.
 */
#include "HttpDownloader.h"

#include <gtest/gtest.h>

#include "support/LoopbackHttpServer.h"
#include "support/ProxyFreeEnvironment.h"

namespace {

// Small enough that bodies of exactly this size and of one byte more are cheap to send.
constexpr std::size_t kCap = 1000;

// Base limits for loopback transfers. A test that wants one particular limit to strike copies them
// and changes the fields concerned.
HttpTransferLimits FastLimits() {
    HttpTransferLimits limits;
    limits.connectTimeoutMs = 2000;
    limits.totalTimeoutMs = 3000;
    limits.maxBytes = kCap;
    return limits;
}

HttpReply Reply(int status, std::string body, std::vector<std::string> headers = {}) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    return reply;
}

struct DownloadCase {
    const char* name;
    HttpReply reply;
    bool succeeds;
};

class HttpDownloaderTest : public ::testing::Test {
protected:
    ProxyFreeEnvironment environment_;
    LoopbackHttpServer server_;
};

TEST_F(HttpDownloaderTest, OnlyAStatusOf200WithABodyIsADownload) {
    HttpReply closeDelimited = Reply(200, "until the end");
    closeDelimited.closeDelimited = true;
    // With no announced length, the body ends when the connection closes. The downloader cannot
    // refuse these 1001 bytes from the headers and has to notice the cap of 1000 while they
    // arrive.
    HttpReply overCapUnannounced = Reply(200, std::string(kCap + 1, 'x'));
    overCapUnannounced.closeDelimited = true;
    // The binary body is built with its length of 3, because its first byte is NUL and would
    // otherwise end the text at once. An empty body fails even with status 200.
    const DownloadCase cases[] = {
        {"ten bytes", Reply(200, "0123456789"), true},
        {"binary body", Reply(200, std::string("\0\xff\x01", 3)), true},
        {"body of exactly the cap", Reply(200, std::string(kCap, 'c')), true},
        {"close-delimited body", closeDelimited, true},
        {"404 with a body", Reply(404, "not here, but here is a page"), false},
        {"500 with a body", Reply(500, "broken"), false},
        {"204", Reply(204, ""), false},
        {"200 empty", Reply(200, ""), false},
        {"body over the cap, announced", Reply(200, std::string(kCap + 1, 'x')), false},
        {"body over the cap, unannounced", overCapUnannounced, false},
    };
    const HttpDownloader downloader(FastLimits());
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        server_.Route("/item", c.reply);
        // The old content shows that the buffer is replaced on success and emptied on failure, not
        // appended to.
        std::vector<unsigned char> data{'o', 'l', 'd'};
        EXPECT_EQ(downloader.GetHttpData(server_.Url("/item"), data), c.succeeds);
        const std::string expected = c.succeeds ? c.reply.body : std::string();
        EXPECT_EQ(std::string(data.begin(), data.end()), expected);
    }
}

TEST_F(HttpDownloaderTest, RedirectsAreFollowedToHttpOnly) {
    server_.Route("/target", Reply(200, "moved here"));
    server_.Route("/to-target", Reply(302, "", {"Location: /target"}));
    // Following this would let a server's reply turn a download into a read of the local disk.
    server_.Route("/to-file", Reply(302, "", {"Location: file:///etc/hostname"}));
    server_.Route("/to-ftp", Reply(301, "", {"Location: ftp://127.0.0.1/x"}));
    // This route leads back to itself and never yields a body, so the downloader has to give up on
    // its own.
    server_.Route("/loop", Reply(302, "", {"Location: /loop"}));
    const HttpDownloader downloader(FastLimits());
    std::vector<unsigned char> data;
    EXPECT_TRUE(downloader.GetHttpData(server_.Url("/to-target"), data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "moved here");
    // The buffer still holds "moved here" from the download above, so the first failure has to
    // clear it.
    for (const char* path : {"/to-file", "/to-ftp", "/loop"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(downloader.GetHttpData(server_.Url(path), data));
        EXPECT_TRUE(data.empty());
    }
}

TEST_F(HttpDownloaderTest, UrlsThatAreNotHttpAreNotFetched) {
    const HttpDownloader downloader(FastLimits());
    // The list mixes complete URLs of other schemes with texts that name no host to fetch from;
    // the outcome is the same for both.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "",
                            "not a url", "http://"}) {
        SCOPED_TRACE(url);
        std::vector<unsigned char> data{'x'};
        EXPECT_FALSE(downloader.GetHttpData(url, data));
        EXPECT_TRUE(data.empty());
    }
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(HttpDownloaderTest, AStalledServerIsLeftAtTheTimeLimit) {
    HttpReply silent = Reply(200, std::string(100, 's'));
    silent.stall = true;
    // Ten of the hundred body bytes arrive and then nothing more, so data already received must be
    // dropped when the limit strikes.
    silent.bytesBeforeStall = 10;
    server_.Route("/some-then-silence", silent);
    silent.bytesBeforeStall = 0;
    server_.Route("/silent", silent);
    HttpTransferLimits totalLimit = FastLimits();
    totalLimit.totalTimeoutMs = 200;
    // libcurl judges the speed over several seconds of samples, so only a server silent from
    // the start is left after the shortest low-speed time.
    HttpTransferLimits speedLimit = FastLimits();
    // A minute of total time leaves the one-second low-speed rule to end the transfer. If that
    // rule did not work, the case would run for the whole minute.
    speedLimit.totalTimeoutMs = 60000;
    speedLimit.lowSpeedSeconds = 1;
    const struct {
        const char* path;
        HttpTransferLimits limits;
    } cases[] = {{"/some-then-silence", totalLimit}, {"/silent", speedLimit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<unsigned char> data;
        EXPECT_FALSE(HttpDownloader(c.limits).GetHttpData(server_.Url(c.path), data));
        EXPECT_TRUE(data.empty());
    }
}

TEST_F(HttpDownloaderTest, APortWithoutServerFails) {
    std::string url;
    {
        // The server is destroyed at the end of this block and gives up its port, so the URL kept
        // outside points to a port without a listener.
        LoopbackHttpServer gone;
        url = gone.Url("/x");
    }
    std::vector<unsigned char> data;
    EXPECT_FALSE(HttpDownloader(FastLimits()).GetHttpData(url, data));
}

} // namespace
