/*
 * Serves scripted HTTP answers over loopback: an acceptor thread starts one thread per connection,
 * which reads a request, looks up its route, records an upload if there is one, answers and waits
 * for the peer to close. The routes, uploads, counters and connection list share one mutex, which
 * is not held during socket traffic. Finished connections are joined and closed when the next one
 * arrives, or in the destructor. A single byte in the wake pipe stops everything, because each
 * wait on a socket also polls that pipe.
 */
#include "TunnelHttpServer.h"

#include "Sha256.h"
#include "SimTask.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace Simulator {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// Turns a word's index into 64 mixed bits without keeping any state, so the pattern can be
// computed from any offset. The unsigned arithmetic is meant to wrap.
std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::uint64_t ContentLength(const std::string& head) {
    const std::string lower = Lower(head);
    // The leading line break keeps a header such as "X-Content-Length" from matching. The searched
    // text is 17 characters long, hence the 17 below; strtoull then skips the space and stops at
    // the line's end, so "Content-Length: 1024" gives 1024. Without the header the length is 0.
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    return std::strtoull(lower.c_str() + at + 17, nullptr, 10);
}

} // namespace

struct TunnelHttpServer::Connection {
    int fd = -1;
    int wake = -1; // the server's wake pipe: readable once it stops
    std::thread thread;
    bool ended = false; // under the server's mutex

    // Waits until fd has `events` or the server stops; false when it stops or fails.
    bool Wait(short events) const {
        pollfd entries[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(entries, 2, -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            // The wake pipe wins when both are ready. A hang-up or error on fd also counts as
            // ready, though not asked for, so that the following recv or send reports it.
            return ready > 0 && entries[1].revents == 0 && entries[0].revents != 0;
        }
    }
    bool WriteAll(const char* data, std::size_t length) const {
        while (length > 0) {
            if (!Wait(POLLOUT)) {
                return false;
            }
            // A blocking send could sleep on a full buffer without watching the wake pipe. With
            // MSG_DONTWAIT it takes what fits, and the loop goes back to Wait for the rest.
            const ssize_t written = ::send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            data += written;
            length -= static_cast<std::size_t>(written);
        }
        return true;
    }
    // Some bytes, 0 at the peer's close, -1 on an error or a stop.
    long Read(char* into, std::size_t limit) const {
        for (;;) {
            if (!Wait(POLLIN)) {
                return -1;
            }
            const ssize_t got = ::recv(fd, into, limit, MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            return static_cast<long>(got);
        }
    }
};

TunnelHttpServer::TunnelHttpServer() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the system choose a free one; getsockname then writes the
    // chosen port back into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // The socket already listens here, so a client can connect as soon as the constructor returns,
    // even if the acceptor has not yet run.
    acceptor_ = std::thread(&TunnelHttpServer::Accept, this);
}

TunnelHttpServer::~TunnelHttpServer() {
    const char stop = 's';
    (void)!::write(wakeWrite_, &stop, 1);
    // After this join no connection can be added, so the list taken below is complete.
    acceptor_.join();
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The list is moved out so that the joins happen without the mutex: each serving thread
        // needs it to mark its end, and joining under it would deadlock.
        connections.swap(connections_);
    }
    for (const auto& connection : connections) {
        connection->thread.join();
        // The descriptor is -1 when Answer has already closed it for a reset.
        if (connection->fd >= 0) {
            ::close(connection->fd);
        }
    }
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void TunnelHttpServer::Route(const std::string& path, TunnelHttpRoute route) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces an earlier route for the path. A request works on its own copy, so a change affects
    // only requests not yet looked up.
    routes_[path] = route;
}

std::vector<TunnelHttpUpload> TunnelHttpServer::Uploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploads_;
}

unsigned TunnelHttpServer::Connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

unsigned TunnelHttpServer::EndedConnections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

void TunnelHttpServer::BodyBytes(std::uint64_t offset, unsigned char* into, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint64_t at = offset + i;
        // Each 64-bit word supplies eight bytes, lowest first. Offset 10 is byte 2 of word 1, so
        // SplitMix(1) is shifted right by 16 bits. A byte depends only on its offset, however the
        // body is cut into chunks.
        into[i] = static_cast<unsigned char>(SplitMix(at / 8) >> (8 * (at % 8)));
    }
}

std::string TunnelHttpServer::BodyDigest(std::uint64_t size) {
    Sha256 digest;
    std::vector<unsigned char> chunk(kChunkBytes);
    for (std::uint64_t offset = 0; offset < size; offset += chunk.size()) {
        // The last chunk is cut to what is left: 70000 bytes are hashed as 65536 and then 4464.
        // Size 0 gives the digest of empty input.
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - offset));
        BodyBytes(offset, chunk.data(), length);
        digest.Update(chunk.data(), length);
    }
    return digest.FinishHex();
}

void TunnelHttpServer::Accept() {
    pollfd entries[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (entries[1].revents != 0) {
            return;
        }
        // Run once per wake-up, so ended threads and their descriptors do not pile up during a
        // long run; the last ones stay until the destructor.
        Reap();
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->wake = wakeRead_;
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted before the thread starts, so the number of ended connections never exceeds that
        // of accepted ones.
        ++accepted_;
        connections_.push_back(connection);
        connection->thread = std::thread(&TunnelHttpServer::Serve, this, connection);
    }
}

bool TunnelHttpServer::ReadHead(Connection& connection, std::string& head, std::string& rest) {
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        // Checked before each read, so a head can pass the limit by up to one buffer before it is
        // refused.
        if (head.size() > kMaxHeadBytes) {
            return false;
        }
        const long got = connection.Read(buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    // The head keeps its closing blank line. What came after it in the same read is the start of
    // the body and goes to rest; dropping it would leave an upload short.
    const std::size_t end = head.find("\r\n\r\n") + 4;
    rest = head.substr(end);
    head.erase(end);
    return true;
}

void TunnelHttpServer::Serve(const std::shared_ptr<Connection>& connection) {
    Exchange(*connection);
    std::lock_guard<std::mutex> lock(mutex_);
    ++ended_;
    // Set last, under the mutex, so that once Reap sees it the thread has nothing left to do but
    // return and the join is short.
    connection->ended = true;
}

// Joins the threads of connections that have ended, on the acceptor's thread.
void TunnelHttpServer::Reap() {
    std::vector<std::shared_ptr<Connection>> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Live connections move to the front in their old order and ended ones to the back, where
        // they can be cut off in one piece.
        const auto firstEnded = std::stable_partition(
            connections_.begin(), connections_.end(),
            [](const std::shared_ptr<Connection>& connection) { return !connection->ended; });
        ended.assign(firstEnded, connections_.end());
        connections_.erase(firstEnded, connections_.end());
    }
    // Joined after the lock is released, so other connections need not wait for it.
    for (const auto& connection : ended) {
        connection->thread.join();
        if (connection->fd >= 0) {
            ::close(connection->fd);
        }
    }
}

void TunnelHttpServer::Exchange(Connection& connection) {
    std::string head;
    std::string rest;
    if (!ReadHead(connection, head, rest)) {
        ::shutdown(connection.fd, SHUT_RDWR);
        return;
    }
    // From "GET /video HTTP/1.1" the method is "GET", the path starts at 4 and ends before the
    // next space, giving "/video". A query string would stay part of the path and has to be part
    // of the route too.
    const std::string method = head.substr(0, head.find(' '));
    const std::size_t pathStart = method.size() + 1;
    const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
    TunnelHttpRoute route;
    route.status = 404;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = routes_.find(path);
        if (found != routes_.end()) {
            route = found->second;
        }
    }
    if (method == "POST") {
        TunnelHttpUpload upload;
        upload.path = path;
        const std::uint64_t announced = ContentLength(head);
        bool matches = true;
        // Starts with the body bytes that arrived along with the head. They are counted before the
        // first read, so a body that is already complete does not wait for more.
        std::string data = rest;
        char buffer[kChunkBytes];
        for (;;) {
            for (const char c : data) {
                matches =
                    matches && static_cast<unsigned char>(c) == UploadPatternByte(upload.size);
                ++upload.size;
            }
            // With 10 bytes announced and 4 in rest, the loop reads until the size is 10. A
            // missing length counts as 0 and ends it at once.
            if (upload.size >= announced) {
                break;
            }
            const long got = connection.Read(buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            data.assign(buffer, static_cast<std::size_t>(got));
        }
        // A body cut short or longer than announced does not match even if its bytes do. It is
        // still recorded, with the size that arrived.
        upload.matchesUploadPattern = matches && upload.size == announced;
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the answer goes out, so a test that has seen the answer finds the upload
        // in Uploads. The lock ends with this block and is not held while answering.
        uploads_.push_back(upload);
        // An upload's answer has no body. On a Reset route this also makes the reset follow
        // directly after the head.
        route.bodySize = 0;
    }
    Answer(connection, route);
    // Answer has reset the connection and closed the descriptor, so nothing is left to shut down.
    if (connection.fd < 0) {
        return;
    }
    ::shutdown(connection.fd, SHUT_WR);
    // Closing with unread input could reset the connection and cost the peer the end of the
    // answer. So only the sending side is closed, and the rest is read until the peer closes or
    // the server stops; only then does the connection count as ended.
    char drain[4096];
    while (connection.Read(drain, sizeof drain) > 0) {
    }
}

void TunnelHttpServer::Answer(Connection& connection, const TunnelHttpRoute& route) {
    if (route.behaviour == TunnelHttpRoute::Behaviour::Silent) {
        char drain[4096];
        while (connection.Read(drain, sizeof drain) > 0) {
        }
        return;
    }
    // Announces the full body size on a Reset route too, so the peer can tell that the body was
    // cut off.
    const std::string headLines =
        "HTTP/1.1 " + std::to_string(route.status) + (route.status == 200 ? " OK" : " Answer") +
        "\r\nContent-Length: " + std::to_string(route.bodySize) + "\r\nConnection: close\r\n\r\n";
    if (!connection.WriteAll(headLines.data(), headLines.size())) {
        return;
    }
    const bool resets = route.behaviour == TunnelHttpRoute::Behaviour::Reset;
    // With a body of 1000000 bytes and a reset after 300000, four chunks of 65536 and one of 37856
    // are sent. A reset point beyond the body is cut to its size.
    const std::uint64_t toSend =
        resets ? std::min(route.resetAfterBytes, route.bodySize) : route.bodySize;
    std::vector<unsigned char> chunk(kChunkBytes);
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t offset = 0; offset < toSend;) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), toSend - offset));
        BodyBytes(offset, chunk.data(), length);
        if (!connection.WriteAll(reinterpret_cast<const char*>(chunk.data()), length)) {
            return;
        }
        offset += length;
        if (route.bytesPerSecond != 0) {
            // Measured from the start of the body, so delays do not add up and a late chunk is
            // made good by shorter waits. At 131072 bytes per second the first 65536 bytes are due
            // after 500 ms.
            const auto due =
                start + std::chrono::microseconds(offset * 1000000 / route.bytesPerSecond);
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                due - std::chrono::steady_clock::now());
            pollfd entry{connection.wake, POLLIN, 0};
            // Sleeps on the wake pipe instead of a plain timer, so a stop ends the pause at once;
            // a timeout returns 0 and sending goes on.
            if (wait.count() > 0 && ::poll(&entry, 1, static_cast<int>(wait.count())) != 0) {
                return;
            }
        }
    }
    if (resets) {
        // A linger time of zero makes close send a reset instead of an orderly end and drops data
        // not yet sent, so the peer may receive less than toSend.
        const linger abort{1, 0};
        ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(connection.fd);
        // Marks the descriptor as gone, so that neither Exchange nor the later cleanup touches a
        // number that may by then belong to another socket.
        connection.fd = -1;
    }
}

} // namespace Simulator
