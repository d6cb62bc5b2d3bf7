/*
 * Serves gadgets over TCP with the USB/IP protocol. One thread accepts connections and each
 * connection gets its own thread, which answers either a device list or an import. A successful
 * import turns the connection into a stream of transfer requests, passed to the gadget and
 * answered as they complete. The server's mutex guards the exported gadgets and the connection
 * list; Stop wakes blocked threads by shutting their sockets down and then joins them.
 */
#include "UsbIpServer.h"

#include "TcpLink.h"
#include "UsbByteOrder.h"
#include "UsbIpWire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Simulator {

using Usb::Bytes;
using Usb::UsbResult;
namespace UsbIp = Usb::UsbIp;

// Shared by the server's list, the serving thread and the gadget's export entry while imported.
struct UsbIpServer::Connection {
    Usb::TcpLink link;
    std::mutex writeMutex;
    std::thread thread;
    bool finished = false; // guarded by the server's mutex

    bool Write(const Bytes& bytes) {
        const Usb::BytesView piece{bytes.data(), bytes.size()};
        return Write(&piece, 1);
    }
    bool Write(const Usb::BytesView* pieces, std::size_t count) {
        // Transfer completions and unlink replies may write from different threads; the lock keeps
        // the bytes of one reply together.
        std::lock_guard<std::mutex> lock(writeMutex);
        return link.WriteAll(pieces, count) == UsbResult::Success;
    }
};

UsbIpServer::UsbIpServer(std::shared_ptr<SimTrace> trace) : trace_(std::move(trace)) {}

UsbIpServer::~UsbIpServer() {
    Stop();
}

void UsbIpServer::Trace(const std::string& event, const std::string& detail) {
    if (trace_) {
        TraceEntry entry;
        entry.device = "usbip-server";
        entry.event = event;
        entry.detail = detail;
        trace_->Record(std::move(entry));
    }
}

// Takes a numeric IPv4 address, so a name such as localhost is refused. Port 0 lets the system
// choose one, which getsockname then reads back into port_.
bool UsbIpServer::Start(const std::string& host, std::uint16_t port, std::string& error) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        error = "not an IPv4 address: " + host;
        return false;
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a restarted server bind its port while old connections still linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t size = sizeof address;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // Taken before close, which may change errno.
        error = std::strerror(errno);
        if (listenFd_ >= 0) {
            ::close(listenFd_);
            listenFd_ = -1;
        }
        return false;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
    Trace("listen", host + ":" + std::to_string(port_));
    return true;
}

// Does nothing if the server is not listening or was stopped before. The mutex is released before
// the joins, because each serving thread takes it to mark itself finished.
void UsbIpServer::Stop() {
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || listenFd_ < 0) {
            return;
        }
        stopping_ = true;
        connections = connections_;
    }
    ::shutdown(listenFd_, SHUT_RDWR);
    // The shutdown above makes accept4 return. The descriptor is closed after the join, or its
    // number could be reused while the acceptor still calls accept on it.
    acceptor_.join();
    ::close(listenFd_);
    for (const auto& connection : connections) {
        // Ends blocked reads, so the threads joined below can leave their loops.
        connection->link.Shutdown();
    }
    for (const auto& connection : connections) {
        connection->thread.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.clear();
    exported_.clear();
}

// Called for each new connection, so ended ones stay in the list until the next client arrives.
// The joins are done without the mutex so as not to hold up other threads.
void UsbIpServer::ReapFinished() {
    std::vector<std::shared_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->finished) {
                finished.push_back(*it);
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& connection : finished) {
        connection->thread.join();
    }
}

void UsbIpServer::Accept() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // These concern a signal or a single client that gave up, so the loop goes on. Other
            // errors, including the one caused by Stop, end the thread.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        // Replies are often small, and Nagle's algorithm could hold them back.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ReapFinished();
        auto connection = std::make_shared<Connection>();
        connection->link = Usb::TcpLink(fd);
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            return;
        }
        connections_.push_back(connection);
        // Started with the mutex held, so whoever finds the connection in the list also finds its
        // thread set. The captured pointer keeps the connection alive while it is served.
        connection->thread = std::thread([this, connection] { Serve(connection); });
    }
}

// Handles one request per connection; an import returns from here when the host leaves.
void UsbIpServer::Serve(std::shared_ptr<Connection> connection) {
    std::uint8_t head[UsbIp::kOpHeaderLength];
    if (connection->link.ReadExactly(head, sizeof head, 0) == UsbResult::Success) {
        const UsbIp::OpHeader header = UsbIp::DecodeOpHeader(head);
        if (header.code == UsbIp::kOpReqDevlist) {
            ReplyDevlist(*connection);
        } else if (header.code == UsbIp::kOpReqImport) {
            Import(connection);
        } else {
            Trace("bad-request", "code=" + std::to_string(header.code));
        }
    }
    connection->link.Shutdown();
    std::lock_guard<std::mutex> lock(mutex_);
    // Set last, because it allows ReapFinished to join this thread.
    connection->finished = true;
}

// Lists gadgets that are already imported as well. The reply is the header, a big-endian count and
// then the records.
void UsbIpServer::ReplyDevlist(Connection& connection) {
    Bytes reply = UsbIp::EncodeOpHeader({UsbIp::kVersion, UsbIp::kOpRepDevlist, 0});
    std::vector<Bytes> records;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : exported_) {
            const UsbIp::DeviceRecord record =
                UsbIp::RecordFromInfo(entry.second.gadget->Describe(), entry.first,
                                      entry.second.busNum, entry.second.devNum);
            Bytes bytes;
            UsbIp::AppendDeviceRecord(bytes, record, true);
            records.push_back(std::move(bytes));
        }
    }
    // Makes room for the 32-bit count directly behind the header.
    reply.resize(reply.size() + 4);
    Usb::PutBe32(&reply[UsbIp::kOpHeaderLength], static_cast<std::uint32_t>(records.size()));
    for (const Bytes& record : records) {
        reply.insert(reply.end(), record.begin(), record.end());
    }
    Trace("devlist", std::to_string(records.size()) + " devices");
    connection.Write(reply);
}

// Claims the gadget for this connection, runs its transfers, and gives it back at the end. An
// unknown bus id, a gadget already taken or a stopping server gets status 1 and no record.
void UsbIpServer::Import(const std::shared_ptr<Connection>& connection) {
    std::uint8_t busIdField[UsbIp::kBusIdLength];
    if (connection->link.ReadExactly(busIdField, sizeof busIdField, 5000) != UsbResult::Success) {
        return;
    }
    const std::string busId = UsbIp::FixedText(busIdField, sizeof busIdField);
    std::shared_ptr<Usb::UsbGadget> gadget;
    UsbIp::DeviceRecord record;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = exported_.find(busId);
        if (found != exported_.end() && !found->second.imported && !stopping_) {
            // Claimed under the same lock as the test, so two hosts cannot both get the gadget.
            found->second.imported = connection;
            gadget = found->second.gadget;
            record = UsbIp::RecordFromInfo(gadget->Describe(), busId, found->second.busNum,
                                           found->second.devNum);
        }
    }
    Bytes reply = UsbIp::EncodeOpHeader({UsbIp::kVersion, UsbIp::kOpRepImport, gadget ? 0u : 1u});
    if (!gadget) {
        Trace("import-refused", busId);
        connection->Write(reply);
        return;
    }
    UsbIp::AppendDeviceRecord(reply, record, false);
    // Comes before the reply, since the host may submit transfers as soon as it has read it.
    gadget->Connect();
    Trace("import", busId);
    if (connection->Write(reply)) {
        RunUrbs(connection, gadget, busId);
    }
    gadget->Disconnect();
    std::lock_guard<std::mutex> lock(mutex_);
    // Looked up again because Unplug may have erased the entry meanwhile.
    const auto found = exported_.find(busId);
    if (found != exported_.end() && found->second.imported == connection) {
        found->second.imported.reset();
    }
}

// Returns when the link ends or a request is malformed, which ends the import.
void UsbIpServer::RunUrbs(const std::shared_ptr<Connection>& connection,
                          const std::shared_ptr<Usb::UsbGadget>& gadget, const std::string& busId) {
    std::weak_ptr<Connection> target = connection;
    for (;;) {
        std::uint8_t bytes[UsbIp::kUrbHeaderLength];
        if (connection->link.ReadExactly(bytes, sizeof bytes, 0) != UsbResult::Success) {
            return;
        }
        const UsbIp::UrbHeader command = UsbIp::DecodeUrbHeader(bytes);
        if (command.command == UsbIp::kCmdUnlink) {
            // In an unlink command this field carries the sequence number of the transfer to
            // cancel. The reply says -ECONNRESET if it was cancelled, or 0 if it had already
            // completed.
            const bool taken = gadget->Unlink(command.flagsOrStatus);
            UsbIp::UrbHeader reply;
            reply.command = UsbIp::kRetUnlink;
            reply.seqNum = command.seqNum;
            reply.flagsOrStatus = taken ? static_cast<std::uint32_t>(-ECONNRESET) : 0;
            reply.numberOfPackets = 0;
            Bytes out(UsbIp::kUrbHeaderLength);
            UsbIp::EncodeUrbHeader(reply, out.data());
            connection->Write(out);
            continue;
        }
        const bool in = command.direction == UsbIp::kDirIn;
        // The length is checked before it sizes a buffer, and USB endpoint numbers end at 15. The
        // connection is given up, as the start of the next header would be uncertain.
        if (command.command != UsbIp::kCmdSubmit || command.length > UsbIp::kMaxTransferLength ||
            command.endpoint > 15) {
            Trace("bad-urb", busId);
            return;
        }
        Usb::UsbTransfer transfer;
        transfer.id = command.seqNum;
        // The direction becomes the top bit of the address: endpoint 1 is 0x81 for IN and 0x01 for
        // OUT.
        transfer.endpoint =
            static_cast<std::uint8_t>(command.endpoint | (in ? Usb::kEndpointDirectionIn : 0));
        transfer.isControl = command.endpoint == 0;
        transfer.setup = Usb::UsbSetup::Unpack(command.setup);
        if (in) {
            transfer.inLength = command.length;
        } else if (command.length > 0) {
            transfer.outData.resize(command.length);
            // OUT data directly follows its header and must be read before the next one.
            if (connection->link.ReadExactly(transfer.outData.data(), command.length, 0) !=
                UsbResult::Success) {
                return;
            }
        }
        const std::uint32_t seqNum = command.seqNum;
        // Completion may come after the loop has moved on or ended. The sequence number is
        // therefore copied, and the weak pointer keeps a late completion from holding the
        // connection. The host pairs replies by that number, so their order may differ from the
        // requests.
        gadget->Submit(std::move(transfer), [target, seqNum, in](Usb::UsbTransferOutcome outcome) {
            const auto connection = target.lock();
            if (!connection) {
                return;
            }
            UsbIp::UrbHeader reply;
            reply.command = UsbIp::kRetSubmit;
            reply.seqNum = seqNum;
            reply.flagsOrStatus =
                static_cast<std::uint32_t>(outcome.result == UsbResult::Success ? 0
                                           : outcome.result == UsbResult::Stall ? -EPIPE
                                                                                : -EPROTO);
            reply.length =
                in ? static_cast<std::uint32_t>(outcome.inData.size()) : outcome.actualLength;
            reply.numberOfPackets = UsbIp::kNoIsoPackets;
            std::uint8_t header[UsbIp::kUrbHeaderLength];
            UsbIp::EncodeUrbHeader(reply, header);
            // The header and the IN bytes leave in one write, without joining them first.
            const Usb::BytesView pieces[] = {
                {header, sizeof header}, {outcome.inData.data(), in ? outcome.inData.size() : 0}};
            connection->Write(pieces, 2);
        });
    }
}

// Offers the gadget under a new bus id; it is connected once a host imports it. The numbers count
// up and are not handed out again, so an id from an earlier plug does not reach a later device.
std::string UsbIpServer::Plug(std::shared_ptr<Usb::UsbGadget> gadget) {
    std::string busId;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busId = "1-" + std::to_string(nextPort_++);
        Exported& entry = exported_[busId];
        entry.gadget = std::move(gadget);
        entry.devNum = nextDevNum_++;
    }
    Trace("plug", busId);
    return busId;
}

// Ignores an unknown id. The entry goes first, so no new import can find it, and then the link is
// shut down. The importing thread disconnects the gadget by itself, possibly after this returns.
void UsbIpServer::Unplug(const std::string& busId) {
    std::shared_ptr<Connection> imported;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = exported_.find(busId);
        if (found == exported_.end()) {
            return;
        }
        imported = found->second.imported;
        exported_.erase(found);
    }
    Trace("unplug", busId);
    if (imported) {
        imported->link.Shutdown();
    }
}

} // namespace Simulator
