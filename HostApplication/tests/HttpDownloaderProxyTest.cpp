#include "HttpDownloader.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/LoopbackHttpServer.h"
#include "support/ProxyFreeEnvironment.h"

extern char** environ;

namespace {

sockaddr_in LoopbackAddress(unsigned int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A free port on 127.0.0.1 at the moment of asking.
unsigned int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool Accepts(unsigned int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = LoopbackAddress(port);
    const bool accepted =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

// A real tinyproxy on a free loopback port, with its configuration, pid file and log in a
// folder of its own, for the life of the object.
class Tinyproxy {
public:
    Tinyproxy() {
        folder_ = (std::filesystem::temp_directory_path() / "Tinyproxy.XXXXXX").string();
        if (mkdtemp(&folder_[0]) == nullptr) {
            throw std::runtime_error("cannot create a folder for tinyproxy");
        }
        port_ = FreeLoopbackPort();
        const std::string config = folder_ + "/tinyproxy.conf";
        std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 10\n"
                              << "PidFile \"" << folder_ << "/tinyproxy.pid\"\n"
                              << "LogFile \"" << folder_ << "/tinyproxy.log\"\n"
                              << "LogLevel Connect\nMaxClients 4\nAllow 127.0.0.1\n"
                              << "ViaProxyName \"" << kViaName << "\"\n";
        const char* argv[] = {TINYPROXY_PROGRAM, "-d", "-c", config.c_str(), nullptr};
        if (posix_spawn(&pid_, TINYPROXY_PROGRAM, nullptr, nullptr, const_cast<char**>(argv),
                        environ) != 0) {
            pid_ = -1;
        }
    }
    ~Tinyproxy() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(folder_);
    }
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    // Waits, for a bounded time, until the proxy takes connections.
    bool Ready() const {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && std::chrono::steady_clock::now() < giveUp) {
            if (Accepts(port_)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string Log() const {
        std::ifstream log(folder_ + "/tinyproxy.log");
        std::ostringstream text;
        text << log.rdbuf();
        return text.str();
    }

    static constexpr const char* kViaName = "vexa-test-proxy";

private:
    std::string folder_;
    unsigned int port_ = 0;
    pid_t pid_ = -1;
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
        return HttpDownloader(limits_).GetHttpData(server_.Url("/task"), data_);
    }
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
    EXPECT_NE(Via(0).find(Tinyproxy::kViaName), std::string::npos) << Via(0);
    EXPECT_NE(proxy.Log().find("GET " + server_.Url("/task")), std::string::npos) << proxy.Log();

    environment_.Set("no_proxy", "127.0.0.1");
    ASSERT_TRUE(Download());
    EXPECT_EQ(Via(1), "");
}

TEST_F(HttpDownloaderProxyTest, AProxyThatIsNotThereFailsTheDownload) {
    environment_.Set("http_proxy", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()));
    EXPECT_FALSE(Download());
    EXPECT_TRUE(data_.empty());
    EXPECT_TRUE(server_.Requests().empty());
}

} // namespace
