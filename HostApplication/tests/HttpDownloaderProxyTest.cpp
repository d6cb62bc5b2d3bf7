/*
 * Downloads a page from a loopback server through a real tinyproxy process and checks from both
 * ends whether the proxy was used. The server's record of the Via header names the proxy, and the
 * proxy's log holds the requested URL. Tests change environment variables between downloads, and
 * Download builds a new downloader for each one.
 */
#include "HttpDownloader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "SpawnedProgram.h"
#include "TempFolder.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackPorts.h"
#include "support/ProxyFreeEnvironment.h"

namespace {

// Tinyproxy puts this name into the Via header of requests it forwards, which is what the tests
// search for.
constexpr const char* kViaName = "vexa-test-proxy";

// A real tinyproxy on a free loopback port, with its configuration, pid file and log in a
// folder of its own, for the life of the object.
class Tinyproxy {
public:
    Tinyproxy() : port_(FreeLoopbackPort()) {
        const std::string config = folder_ / "tinyproxy.conf";
        // The stream is a temporary, so the file is flushed and closed before the program that
        // reads it is started.
        std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 10\n"
                              << "PidFile \"" << folder_ / "tinyproxy.pid"
                              << "\"\n"
                              << "LogFile \"" << Log() << "\"\n"
                              << "LogLevel Connect\nMaxClients 4\nAllow 127.0.0.1\n"
                              << "ViaProxyName \"" << kViaName << "\"\n";
        program_ = std::make_unique<SpawnedProgram>(
            std::vector<std::string>{TINYPROXY_PROGRAM, "-d", "-c", config});
    }

    // A started process may not be listening yet, so this also waits for the port to accept
    // connections.
    bool Ready() const { return program_->Started() && WaitUntilAccepting(port_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string LogText() const {
        std::ostringstream text;
        text << std::ifstream(Log()).rdbuf();
        return text.str();
    }

private:
    std::string Log() const { return folder_ / "tinyproxy.log"; }

    // Members are destroyed in reverse order: the process object goes before the folder holding
    // its log and pid file.
    TempFolder folder_;
    unsigned int port_;
    std::unique_ptr<SpawnedProgram> program_;
};

class HttpDownloaderProxyTest : public ::testing::Test {
protected:
    HttpDownloaderProxyTest() {
        HttpReply reply;
        reply.body = "through the proxy";
        server_.Route("/task", reply);
        limits_.totalTimeoutMs = 5000;
    }

    bool Download() {
        data_.clear();
        HttpProxyResolverSettings proxy;
        proxy.evaluatorPath = VEXA_PAC_EVALUATOR_PATH;
        return HttpDownloader(limits_, proxy).GetHttpData(server_.Url("/task"), data_);
    }
    // The index counts the requests the server received, script fetches included. A missing
    // request gives a text of its own, because an empty result means that the request came without
    // a Via header.
    std::string Via(std::size_t request) const {
        const auto requests = server_.Requests();
        if (request >= requests.size()) {
            return "(no request)";
        }
        const auto via = requests[request].headers.find("via");
        return via == requests[request].headers.end() ? std::string() : via->second;
    }

    ProxyFreeEnvironment environment_;
    LoopbackHttpServer server_;
    HttpTransferLimits limits_;
    std::vector<unsigned char> data_;
};

TEST_F(HttpDownloaderProxyTest, ADownloadGoesThroughTheHttpProxy) {
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.Ready());
    environment_.Set("http_proxy", proxy.Url());
    ASSERT_TRUE(Download());
    EXPECT_EQ(std::string(data_.begin(), data_.end()), "through the proxy");
    EXPECT_NE(Via(0).find(kViaName), std::string::npos) << Via(0);
    EXPECT_NE(proxy.LogText().find("GET " + server_.Url("/task")), std::string::npos)
        << proxy.LogText();

    // The http_proxy variable is still set, so only this entry explains a second request without a
    // Via header.
    environment_.Set("no_proxy", "127.0.0.1");
    ASSERT_TRUE(Download());
    EXPECT_EQ(Via(1), "");
}

TEST_F(HttpDownloaderProxyTest, TheProxyMayComeFromTheUpperCaseNameOrTheScript) {
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.Ready());
    HttpReply script;
    script.body = "function FindProxyForURL(url, host) { return \"PROXY " +
                  proxy.Url().substr(std::string("http://").size()) + "\"; }";
    server_.Route("/proxy.pac", script);

    environment_.Set("HTTP_PROXY", proxy.Url());
    ASSERT_TRUE(Download());
    EXPECT_NE(Via(0).find(kViaName), std::string::npos) << Via(0);

    // The script is asked only when no proxy variable applies, so this one has to go first.
    unsetenv("HTTP_PROXY");
    environment_.Set("auto_proxy", server_.Url("/proxy.pac"));
    ASSERT_TRUE(Download());
    // Request 0 was the first download and request 1 the fetch of the script, so the second
    // download is request 2.
    EXPECT_NE(Via(2).find(kViaName), std::string::npos) << Via(2);
}

TEST_F(HttpDownloaderProxyTest, AProxyThatIsNotThereFailsTheDownload) {
    environment_.Set("http_proxy", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()));
    EXPECT_FALSE(Download());
    EXPECT_TRUE(data_.empty());
    // The page itself was reachable; no request at the server shows that the downloader did not
    // fall back to a direct connection.
    EXPECT_TRUE(server_.Requests().empty());
}

} // namespace
