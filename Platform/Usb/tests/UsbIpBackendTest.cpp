/*
 * Runs the USB/IP client against peers on the loopback interface and checks which result it
 * reports when the peer is absent, silent, damaged or already holding the device for someone else.
 * Bad replies come from a small scripted peer on its own thread, while the busy case uses a
 * simulated server with a simulated camera plugged in. Ports are chosen by the system and then
 * read back, so no test relies on a fixed one being free. Clients are declared after their server,
 * so they close first and let a waiting script return. The parsing of the server setting is
 * checked without connecting.
 */
#include "UsbIpBackend.h"
#include "SimulatedCamera.h"
#include "UsbByteOrder.h"
#include "UsbDescriptors.h"
#include "UsbIpServer.h"
#include "UsbIpWire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Usb::Bytes;
using Usb::UsbResult;
namespace UsbIp = Usb::UsbIp;

// A loopback peer that answers every connection with a script: it reads what the client
// sends first and writes the bytes the test gives, so the client meets damaged replies.
class ScriptedServer {
public:
    using Script = std::function<void(int fd)>;
    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns and waits in the backlog until accept takes it. The descriptor
    // and port are also set by then, so they need no lock.
    explicit ScriptedServer(Script script) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Doubles as input to bind and as in-out argument to getsockname. The address's port is
        // still zero here, which makes the system pick a free one; getsockname then tells which.
        socklen_t size = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // Connections are served one at a time: the next accept waits until the script has
        // returned and its socket is closed.
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) {
                    return;
                }
                script_(client);
                ::close(client);
            }
        });
    }
    // On Linux, shutting down the listening socket wakes the blocked accept, which fails and ends
    // the loop. Closing comes after the join so that the thread never uses a descriptor number
    // that has been given away. A script still running delays the join until it returns, so a
    // script that waits for its client needs that client gone first.
    ~ScriptedServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t Port() const { return port_; }

    // Loops because recv may deliver fewer bytes than asked. It gives up without a word when the
    // peer closes or an error occurs, so a length far beyond what the client sends means "wait
    // until the client goes".
    static void Read(int fd, std::size_t length) {
        std::vector<std::uint8_t> bytes(length);
        std::size_t done = 0;
        while (done < length) {
            const ssize_t got = ::recv(fd, bytes.data() + done, length - done, 0);
            if (got <= 0) {
                return;
            }
            done += static_cast<std::size_t>(got);
        }
    }
    // MSG_NOSIGNAL turns a write to a departed client into a failed send instead of a SIGPIPE that
    // would end the test program.
    static void Write(int fd, const Bytes& bytes) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

private:
    Script script_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// Both bounds stay at half a second or less so that tests with a silent peer finish quickly.
Usb::UsbIpBackend Client(std::uint16_t port) {
    Usb::UsbIpOptions options;
    options.replyTimeoutMs = 500;
    options.replyStallMs = 300;
    return Usb::UsbIpBackend({{"127.0.0.1", port}}, options);
}

// Binds to port 0 to have a port assigned, then closes the socket without listening, so that a
// connection to that port is refused.
std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(UsbIpBackendTest, NothingListeningIsAnEmptyBus) {
    auto client = Client(FreePort());
    // Starts with one entry, so the empty list below proves that the call clears what it was
    // given.
    std::vector<Usb::UsbDeviceInfo> devices(1);
    EXPECT_EQ(UsbResult::Success, client.ListDevices(devices));
    EXPECT_TRUE(devices.empty());
}

TEST(UsbIpBackendTest, DamagedDeviceListEndsTheListingWithAnError) {
    ScriptedServer server([](int fd) {
        ScriptedServer::Read(fd, UsbIp::kOpHeaderLength);
        Bytes reply = UsbIp::EncodeOpHeader({UsbIp::kVersion, UsbIp::kOpRepDevlist, 0});
        // A device count of 0xFFFFFFFF with no records after it. Malformed shows that the count
        // itself was refused; trying to read the records would have met the closed connection
        // instead.
        reply.insert(reply.end(), {0xFF, 0xFF, 0xFF, 0xFF});
        ScriptedServer::Write(fd, reply);
    });
    auto client = Client(server.Port());
    std::vector<Usb::UsbDeviceInfo> devices;
    EXPECT_EQ(UsbResult::Malformed, client.ListDevices(devices));
    EXPECT_TRUE(devices.empty());
}

TEST(UsbIpBackendTest, SilentServerEndsTheListingWithinItsBound) {
    // Never answers, and returns only once the client has closed its end.
    ScriptedServer server([](int fd) { ScriptedServer::Read(fd, 1 << 20); });
    auto client = Client(server.Port());
    std::vector<Usb::UsbDeviceInfo> devices;
    EXPECT_EQ(UsbResult::Timeout, client.ListDevices(devices));
}

// Writes the import's answer for one device, bus 1 device 2.
void AnswerImport(int fd) {
    // An import request is the operation header followed by a bus id of fixed length. The final
    // false in the reply leaves out the interface entries that a device list carries after each
    // record.
    ScriptedServer::Read(fd, UsbIp::kOpHeaderLength + UsbIp::kBusIdLength);
    Bytes reply = UsbIp::EncodeOpHeader({UsbIp::kVersion, UsbIp::kOpRepImport, 0});
    Usb::UsbDeviceInfo info;
    UsbIp::AppendDeviceRecord(reply, UsbIp::RecordFromInfo(info, "1-1", 1, 2), false);
    ScriptedServer::Write(fd, reply);
}

// The thread that waits for its transfer reads the reply itself: a reply longer than the
// read, or one that stops halfway, must end the transfer and the link, not hold the thread
// until the peer goes.
TEST(UsbIpBackendTest, ADamagedTransferReplyEndsTheLink) {
    struct Case {
        const char* name;
        std::uint32_t length;   // the reply's length; the client asks for 18 bytes
        std::size_t headerSent; // bytes of the reply's header that come
    };
    // The first row sends a whole header that announces 4096 bytes for an 18-byte read. The second
    // announces nothing wrong but stops after half the header and then stays silent.
    const Case cases[] = {
        {"longer than the read", 4096, UsbIp::kUrbHeaderLength},
        {"stops halfway", 0, UsbIp::kUrbHeaderLength / 2},
    };
    for (const Case& c : cases) {
        // Capturing the row by reference works because the server is destroyed, and its thread
        // joined, at the end of each pass.
        ScriptedServer server([&c](int fd) {
            AnswerImport(fd);
            ScriptedServer::Read(fd, UsbIp::kUrbHeaderLength);
            UsbIp::UrbHeader answer;
            answer.command = UsbIp::kRetSubmit;
            // Control sends the first transfer on a fresh link, and the answer is numbered to
            // match it.
            answer.seqNum = 1;
            answer.length = c.length;
            Bytes bytes(UsbIp::kUrbHeaderLength);
            UsbIp::EncodeUrbHeader(answer, bytes.data());
            bytes.resize(c.headerSent);
            ScriptedServer::Write(fd, bytes);
            ScriptedServer::Read(fd, 1 << 20); // silent until the client goes
        });
        auto client = Client(server.Port());
        std::unique_ptr<Usb::UsbDeviceHandle> handle;
        // The id joins the server's address, the bus id and the device number, the last two being
        // those AnswerImport puts in its record. No listing is needed first.
        ASSERT_EQ(UsbResult::Success,
                  client.Open("127.0.0.1:" + std::to_string(server.Port()) + "/1-1/2", handle))
            << c.name;
        std::uint8_t buffer[18];
        std::size_t actual = 0;
        Usb::UsbSetup setup;
        // The standard request for the device descriptor: device to host, GET_DESCRIPTOR, type 1
        // in the high byte of the value.
        setup.requestType = 0x80;
        setup.request = 0x06;
        setup.value = 0x0100;
        setup.length = sizeof buffer;
        // The transfer's own limit is a full minute, so NoDevice has to come from the damaged
        // reply and not from that limit running out.
        EXPECT_EQ(UsbResult::NoDevice, handle->Control(setup, buffer, actual, 60000)) << c.name;
        EXPECT_TRUE(handle->IsRemoved()) << c.name;
    }
}

TEST(UsbIpBackendTest, ADeviceHeldByAnotherClientIsListedFromTheListAndBusyToOpen) {
    Simulator::UsbIpServer server;
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, error)) << error;
    const auto camera = Simulator::SimulatedCamera::Create({}, nullptr);
    camera->PlugInto(server);
    auto holder = Client(server.Port());
    std::vector<Usb::UsbDeviceInfo> devices;
    ASSERT_EQ(UsbResult::Success, holder.ListDevices(devices));
    ASSERT_EQ(1u, devices.size());
    // Stays alive to the end of the test, which keeps the device taken while the second client
    // tries.
    std::unique_ptr<Usb::UsbDeviceHandle> held;
    ASSERT_EQ(UsbResult::Success, holder.Open(devices[0].id, held));

    auto other = Client(server.Port());
    ASSERT_EQ(UsbResult::Success, other.ListDevices(devices));
    ASSERT_EQ(1u, devices.size());
    // The product id is part of the list record, so it is known without opening the device. String
    // descriptors would have to be read from the device itself, which the first client holds.
    EXPECT_EQ(0x0101, devices[0].productId);
    EXPECT_EQ("", devices[0].serialNumber);
    std::unique_ptr<Usb::UsbDeviceHandle> second;
    EXPECT_EQ(UsbResult::Busy, other.Open(devices[0].id, second));
}

TEST(UsbIpBackendTest, ServersComeFromTheSetting) {
    struct Case {
        const char* setting;
        std::vector<std::string> expected;
    };
    // Without a setting, the list falls back to loopback port 3240. Blanks around an entry are
    // dropped, and so are the brackets of an IPv6 address, so "[::1]:3" becomes host "::1" with
    // port 3. In the last row a missing port, a missing host, port 0, 70000 (above 65535) and a
    // non-number each lose only their own entry.
    const Case cases[] = {
        {nullptr, {"127.0.0.1:3240"}},
        {"", {"127.0.0.1:3240"}},
        {"10.0.0.2:4000", {"10.0.0.2:4000"}},
        {"a:1, b:2 ,[::1]:3", {"a:1", "b:2", "::1:3"}},
        {"nohost,:5,h:0,h:70000,h:x,h:3240", {"h:3240"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const auto& server : Usb::UsbIpBackend::ServersFromSetting(c.setting)) {
            got.push_back(server.host + ":" + std::to_string(server.port));
        }
        EXPECT_EQ(c.expected, got) << (c.setting ? c.setting : "(unset)");
    }
}

} // namespace
