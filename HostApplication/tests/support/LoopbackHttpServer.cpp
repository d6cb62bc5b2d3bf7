/*
 * Serves canned replies to HTTP clients from one background thread, which takes a connection,
 * reads the request head, looks up its path, replies and closes. Tests fill the routes and read
 * the recorded requests from their own thread, so both are kept under mutex_. Every blocking wait
 * for a client also watches a pipe, through which the destructor stops the thread.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

namespace {

constexpr std::size_t kMaxRequestBytes = 64 * 1024;

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A client may hang up early; the rest is then dropped, and MSG_NOSIGNAL keeps the broken
        // connection from raising SIGPIPE in the test process.
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// The path of an origin-form or absolute-form request target.
std::string PathOf(const std::string& target) {
    const std::size_t scheme = target.find("://");
    if (scheme == std::string::npos) {
        return target;
    }
    const std::size_t slash = target.find('/', scheme + 3);
    return slash == std::string::npos ? "/" : target.substr(slash);
}

std::string Response(const HttpReply& reply) {
    std::ostringstream out;
    out << "HTTP/1.1 " << reply.status << " Test\r\nConnection: close\r\n";
    if (!reply.closeDelimited) {
        out << "Content-Length: " << reply.body.size() << "\r\n";
    }
    for (const std::string& header : reply.headers) {
        out << header << "\r\n";
    }
    // A stalled reply still announces the full body size: with 10 bytes and bytesBeforeStall 4,
    // the client is promised 10, gets 4 and keeps waiting.
    out << "\r\n" << reply.body.substr(0, reply.stall ? reply.bytesBeforeStall : std::string::npos);
    return out.str();
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    int wake[2];
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot start the loopback HTTP server");
    }
    port_ = ntohs(address.sin_port);
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    // Started last, because Serve uses the listener and the pipe at once.
    thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    const char stop = 0;
    if (write(wakeWrite_, &stop, 1) != 1) {
        std::terminate();
    }
    // Joining comes before closing, so that the thread never polls a descriptor that is already
    // closed.
    thread_.join();
    close(listener_);
    close(wakeRead_);
    close(wakeWrite_);
}

void LoopbackHttpServer::Route(const std::string& path, HttpReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(reply);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequestSeen> LoopbackHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool LoopbackHttpServer::WaitReadable(int connection) {
    pollfd watched[2] = {{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    while (poll(watched, 2, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // The stop byte is never read from the pipe, so once it is written every later wait returns
    // false too.
    return (watched[1].revents & POLLIN) == 0;
}

void LoopbackHttpServer::Serve() {
    while (WaitReadable(listener_)) {
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            Answer(connection);
            close(connection);
        }
    }
}

void LoopbackHttpServer::Answer(int connection) {
    std::string head;
    // Only the head is awaited, not a request body. The limit is checked before each read, so the
    // head can pass it by less than one buffer.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestBytes) {
        char buffer[4096];
        if (!WaitReadable(connection)) {
            return;
        }
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    HttpRequestSeen request = ParseHttpRequestHead(head);
    HttpReply reply;
    reply.status = 404;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto route = routes_.find(PathOf(request.target));
        if (route != routes_.end()) {
            reply = route->second;
        }
        // Recorded before the reply is sent, so a client that has its answer finds its request in
        // Requests().
        requests_.push_back(std::move(request));
    }
    SendAll(connection, Response(reply));
    if (reply.stall) {
        // A client closing its end counts as readable, which ends the stall.
        WaitReadable(connection);
    }
}
