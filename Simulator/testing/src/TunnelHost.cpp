/*
 * Plays the host to an IdcpPeer: serialized commands go into a queue that one thread hands to the
 * peer, while what the peer sends back is decoded, recorded as text and carried out on real
 * sockets. A connect command opens a socket with its own reader thread, and the bytes read there
 * return to the peer through the same queue. One mutex guards the queue, the record and the
 * connection maps, and it is released around calls into the peer and blocking socket calls.
 * Sockets are closed only in the destructor, so a descriptor copied out under the lock stays
 * valid.
 */
#include "TunnelHost.h"

#include "BinaryArchiverByte.h"
#include "IdbpByeCommand.h"
#include "IdbpHelloCommands.h"
#include "RestLikeNotificationCommands.h"
#include "RestLikeResponseCommands.h"
#include "TcptCommands.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace Simulator {
namespace {

Usb::Bytes Save(IIdcpCommand& command) {
    Usb::Bytes bytes;
    BinaryArchiveSerializerByte serializer(bytes);
    command.Save(serializer);
    return bytes;
}

// A null command, which QueueMessage passes when decoding failed, fails every cast and so becomes
// "?", the same text as a command of a type not listed here.
std::string Describe(const IIdcpCommand* command) {
    if (dynamic_cast<const IdbpDeviceHelloCommand*>(command) != nullptr) {
        return "DeviceHello";
    }
    if (const auto* bye = dynamic_cast<const IdbpByeCommand*>(command)) {
        return "Bye " + std::to_string(bye->GetByeReason());
    }
    if (const auto* response = dynamic_cast<const RestLikeResponseCommand*>(command)) {
        // Both task responses share a base class, so the derived type picks the word: a start
        // response with status 200 and result 0 becomes "StartTask 200 0", and a response that is
        // not a start response is written as CancelTask.
        const bool start =
            dynamic_cast<const RestLikeStartTaskResponseCommand*>(command) != nullptr;
        return std::string(start ? "StartTask " : "CancelTask ") +
               std::to_string(response->GetStatusCodeRaw()) + " " +
               std::to_string(response->GetResultCode());
    }
    if (const auto* progress = dynamic_cast<const RestLikeProgressNotificationCommand*>(command)) {
        return "Progress " + std::to_string(progress->GetStatus()) + " " +
               std::to_string(progress->GetPercent());
    }
    if (const auto* complete = dynamic_cast<const RestLikeCompleteNotificationCommand*>(command)) {
        return "Complete " + std::to_string(complete->GetResultCode());
    }
    if (const auto* connect = dynamic_cast<const TcptConnectCommand*>(command)) {
        return "Connect " + std::to_string(connect->GetId());
    }
    if (const auto* data = dynamic_cast<const TcptSendDataCommand*>(command)) {
        return "SendData " + std::to_string(data->GetId());
    }
    if (const auto* disconnect = dynamic_cast<const TcptDisconnectCommand*>(command)) {
        return "Disconnect " + std::to_string(disconnect->GetId());
    }
    return "?";
}

} // namespace

TunnelHost::TunnelHost(std::shared_ptr<IdcpPeer> camera)
    : camera_(std::move(camera)), trace_(std::make_shared<SimTrace>()),
      creator_(XpStringT<char>(CURRENT_IDCP_PROTOCOL_VERSION)) {
    // The pipe is for the reader threads: they sleep in poll, which a condition variable cannot
    // wake.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // Started last, because the thread uses the other members at once and a failed pipe must not
    // leave a running thread behind.
    deliverer_ = std::thread(&TunnelHost::Deliver, this);
}

TunnelHost::~TunnelHost() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    // Joined before OnCameraGone, so that the peer does not hear of the loss while it is still
    // handling a host message. Messages left in the queue are dropped.
    deliverer_.join();
    camera_->OnCameraGone();
    // Nobody reads this byte, so the pipe stays readable and the one write ends the poll of every
    // reader.
    const char stop = 's';
    (void)!::write(wakeWrite_, &stop, 1);
    for (auto& entry : connections_) {
        closed_.push_back(entry.second);
    }
    // A reader is joined before its descriptor is closed; otherwise the number could be given to
    // another file while the thread still polls it.
    for (const auto& connection : closed_) {
        if (connection->reader.joinable()) {
            connection->reader.join();
        }
        ::close(connection->fd);
    }
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void TunnelHost::SendProxyHello() {
    Post(Save(*creator_.GetIdbpCommandCreator()->CreateProxyHelloCommand()));
}

void TunnelHost::SendStartTask(const std::string& task) {
    Post(Save(*creator_.GetRestLikeCommandCreator()->CreateStartTaskRequestCommand(
        std::vector<unsigned char>(task.begin(), task.end()))));
}

void TunnelHost::SendCancelTask() {
    Post(Save(*creator_.GetRestLikeCommandCreator()->CreateCancelTaskRequestCommand("")));
}

void TunnelHost::SendBye() {
    Post(Save(*creator_.GetIdbpCommandCreator()->CreateByeCommand(static_cast<ByeReason>(0))));
}

// The bytes are queued as they are, without passing through a command, so a test can also deliver
// messages that do not decode.
void TunnelHost::SendBytes(Usb::Bytes message) {
    Post(std::move(message));
}

std::vector<std::string> TunnelHost::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

// The caller must hold mutex_, as WaitFor does through its predicate.
std::size_t TunnelHost::Count(const std::string& prefix) const {
    std::size_t count = 0;
    for (const std::string& text : received_) {
        // Searching backwards from position 0 can match only at the start of the text. A prefix
        // without an end mark also matches longer ids: "Connect 1" counts "Connect 12" too.
        count += text.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

bool TunnelHost::WaitFor(const std::string& prefix, std::chrono::milliseconds limit,
                         std::size_t count) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The count runs over everything received since construction, not since the last wait, so
    // waiting for a second "Complete" needs a count of 2.
    return changed_.wait_for(lock, limit, [&] { return Count(prefix) >= count; });
}

std::uint64_t TunnelHost::BytesSent(std::uint32_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The totals outlive their connections, so they can still be read after a disconnect; an id
    // that never sent data gives 0.
    const auto found = bytesSent_.find(id);
    return found == bytesSent_.end() ? 0 : found->second;
}

void TunnelHost::Trace(TraceEntry entry) {
    entry.device = "camera";
    trace_->Record(std::move(entry));
}

void TunnelHost::Post(Usb::Bytes message) {
    std::lock_guard<std::mutex> lock(mutex_);
    toCamera_.push_back(std::move(message));
    // The deliverer and the callers of WaitFor sleep on the same condition variable, so waking
    // just one could wake a thread that has no use for the change.
    changed_.notify_all();
}

void TunnelHost::Deliver() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !toCamera_.empty(); });
        // Tested before the queue, so a stop takes precedence over messages that are still
        // waiting.
        if (stopping_) {
            return;
        }
        const Usb::Bytes message = std::move(toCamera_.front());
        toCamera_.pop_front();
        // The peer gets this object as its outbox and may call QueueMessage from within
        // OnHostMessage; that locks mutex_, which is not recursive, so holding it here would
        // deadlock.
        lock.unlock();
        camera_->OnHostMessage(message, *this);
        lock.lock();
    }
}

// Taken at once, so nothing ever waits and the peer need not hear of it.
void TunnelHost::QueueMessage(Usb::Bytes message) {
    // Stays null if the bytes do not decode. The message is then still recorded, as "?", and none
    // of the branches below acts on it.
    XpSharedPtr<IIdcpCommand> command;
    try {
        BinaryArchiveDeserializerByte reader(message);
        command = creator_.Create(reader);
    } catch (...) {
    }
    {
        // Recorded before the command is carried out, so WaitFor may return for "Connect 1" while
        // the socket is still being connected, or for a SendData whose bytes are not yet in
        // BytesSent.
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(Describe(command.get()));
        changed_.notify_all();
    }
    if (const auto* connect = dynamic_cast<const TcptConnectCommand*>(command.get())) {
        OpenConnection(connect->GetId(), connect->GetHostName().GetBuffer(), connect->GetPort());
    } else if (const auto* data = dynamic_cast<const TcptSendDataCommand*>(command.get())) {
        // The shared pointer is copied under the lock and used after it, since send may block and
        // the readers need the mutex to go on queueing.
        std::shared_ptr<Connection> connection;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = connections_.find(data->GetId());
            if (found == connections_.end()) {
                return;
            }
            connection = found->second;
            // Counts what the camera handed over for an open connection, whether or not the socket
            // then accepts it all.
            bytesSent_[data->GetId()] += data->GetData().size();
        }
        const auto& bytes = data->GetData();
        std::size_t done = 0;
        // One send may take only part of the data: of 10000 bytes it may accept 6000, and the next
        // round offers the remaining 4000. With MSG_NOSIGNAL a broken connection ends the loop
        // instead of raising SIGPIPE.
        while (done < bytes.size()) {
            const ssize_t written =
                ::send(connection->fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (written <= 0 && errno != EINTR) {
                break;
            }
            done += written > 0 ? static_cast<std::size_t>(written) : 0;
        }
    } else if (const auto* disconnect = dynamic_cast<const TcptDisconnectCommand*>(command.get())) {
        CloseConnection(disconnect->GetId());
    }
}

// Runs on the thread that queued the connect command and blocks it until connect returns. The host
// must be a numeric IPv4 address, because inet_pton resolves no names; "localhost" ends in the
// error notification.
void TunnelHost::OpenConnection(std::uint32_t id, const std::string& host, std::uint16_t port) {
    auto connection = std::make_shared<Connection>();
    connection->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    const bool connected =
        connection->fd >= 0 && ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1 &&
        ::connect(connection->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // Once stopping_ is set no reader may start, since the destructor is about to collect and join
    // them.
    if (!connected || stopping_) {
        closed_.push_back(connection);
        toCamera_.push_back(Save(*creator_.GetTcptCommandCreator()->CreateNotifyCommand(
            id, 1, TCPT_NOTIFY_REASON_ERROR)));
        changed_.notify_all();
        return;
    }
    connections_[id] = connection;
    // Started under the lock, so the new reader cannot look up its id before both the map entry
    // and its thread handle are in place.
    connection->reader = std::thread(&TunnelHost::Read, this, id, connection->fd);
}

void TunnelHost::Read(std::uint32_t id, int fd) {
    std::vector<unsigned char> buffer(512 * 1024);
    pollfd entries[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // An event on the wake pipe means the destructor is running, so the thread leaves without
        // notifying the peer.
        if (ready < 0 || entries[1].revents != 0) {
            return;
        }
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // The lookup and the queueing share one lock, so no data for this connection can follow
        // the Notify that CloseConnection queues.
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = connections_.find(id);
        // The id may be in use again for a newer connection. Comparing descriptors tells the two
        // apart, since the old one is still open and its number cannot have been reused.
        if (found == connections_.end() || found->second->fd != fd) {
            return; // the camera closed it
        }
        // Zero means the server closed and a negative value that the read failed; both are
        // reported alike. Erasing the entry makes a later disconnect for this id do nothing, so
        // the peer gets one Notify per connection.
        if (got <= 0) {
            closed_.push_back(found->second);
            connections_.erase(found);
            toCamera_.push_back(Save(*creator_.GetTcptCommandCreator()->CreateNotifyCommand(
                id, 1, TCPT_NOTIFY_REASON_ERROR)));
            changed_.notify_all();
            return;
        }
        toCamera_.push_back(Save(*creator_.GetTcptCommandCreator()->CreateSendDataCommand(
            id, std::vector<unsigned char>(buffer.begin(), buffer.begin() + got))));
        changed_.notify_all();
    }
}

void TunnelHost::CloseConnection(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    // If the reader saw the end first, the entry is gone and its Notify is already queued.
    // Otherwise the shutdown wakes the reader, which finds its id missing and leaves without a
    // second Notify.
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    ::shutdown(found->second->fd, SHUT_RDWR);
    closed_.push_back(found->second);
    connections_.erase(found);
    toCamera_.push_back(Save(
        *creator_.GetTcptCommandCreator()->CreateNotifyCommand(id, 0, TCPT_NOTIFY_REASON_CLOSED)));
    changed_.notify_all();
}

} // namespace Simulator
