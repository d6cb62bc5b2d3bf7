/*
 * Speaks just enough HTTP over blocking loopback sockets to test a server. Get and Post build
 * request texts, Exchange sends one and collects the reply, and OpenConnection holds a connection
 * to see when the server ends it. If connecting or sending fails, or the reply is malformed,
 * Exchange returns RawReply with its defaults.
 */
#include "RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int Connect(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

RawReply Exchange(std::uint16_t port, const std::string& request) {
    RawReply reply;
    const int fd = Connect(port);
    if (fd < 0) {
        return reply;
    }
    std::string received;
    // Half-closed, so that a body shorter than announced ends at the server.
    if (SendAll(fd, request) && shutdown(fd, SHUT_WR) == 0) {
        char buffer[65536];
        ssize_t n = 0;
        // Reads until the server closes and ignores Content-Length, so a server that keeps the
        // connection open would hold the caller here.
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (received.rfind("HTTP/1.1 ", 0) == 0 && headEnd != std::string::npos) {
        // "HTTP/1.1 " is nine characters long, so "HTTP/1.1 404 Not Found" gives 404.
        reply.status = std::stoi(received.substr(9, 3));
        reply.body = received.substr(headEnd + 4);
    }
    return reply;
}

std::string Get(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

std::string Post(const std::string& path, const std::string& body) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

OpenConnection::OpenConnection(std::uint16_t port, const std::string& request)
    : socket_(Connect(port)) {
    if (socket_ >= 0) {
        SendAll(socket_, request);
    }
}

OpenConnection::~OpenConnection() {
    if (socket_ >= 0) {
        close(socket_);
    }
}

bool OpenConnection::ClosedWithin(int milliseconds) {
    // After a failed connect socket_ is -1, which poll ignores, so the call times out and returns
    // false.
    pollfd watched{socket_, POLLIN, 0};
    char buffer[4096];
    // The limit applies to each wait, not to the whole call: data that arrives is dropped and the
    // wait starts afresh.
    while (poll(&watched, 1, milliseconds) == 1) {
        // 0 is an orderly close and a negative result an error such as a reset; both count as
        // closed.
        if (recv(socket_, buffer, sizeof buffer, 0) <= 0) {
            return true;
        }
    }
    return false;
}
