/*
 * Gives tests real TCP endpoints on 127.0.0.1. Reads and writes first poll for readiness and then
 * make a non-blocking call, so a silent peer leads to a failed call and not to a hung test. The
 * listener, the refusing port and the free-port search all start from boundSocket. Failures show
 * in return values or a closed socket.
 */
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

// Bounds one poll, not a whole call: every chunk that arrives starts the time anew.
constexpr int kPatienceMs = 10000;

// A TCP socket bound to 127.0.0.1 at a port the system chooses, and that port.
int boundSocket(unsigned short& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Also true on an error or hang-up, which the send or recv that follows then reports.
bool waitFor(int fd, short events, int waitMs = kPatienceMs) {
    pollfd entry{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
}

LoopbackSocket::~LoopbackSocket() {
    Close();
}

bool LoopbackSocket::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (!waitFor(fd_, POLLOUT)) {
            return false;
        }
        // MSG_NOSIGNAL makes a closed peer an error return and not a SIGPIPE that ends the test
        // program.
        const ssize_t written =
            ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        done += written > 0 ? static_cast<std::size_t>(written) : 0;
    }
    return true;
}

std::size_t LoopbackSocket::WriteSome(const std::string& bytes, int waitMs) {
    if (!waitFor(fd_, POLLOUT, waitMs)) {
        return 0;
    }
    const ssize_t written = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

// count is the length out must reach, not the bytes to add: with 10 bytes already in out and a
// count of 25, at most 15 are read, and later ones stay in the socket.
bool LoopbackSocket::ReadExactly(std::size_t count, std::string& out) {
    char chunk[65536];
    while (out.size() < count) {
        const long got = readSome(chunk, std::min(sizeof chunk, count - out.size()));
        if (got <= 0) {
            return false;
        }
        out.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

// Reads single bytes so that nothing after the delimiter is taken from the socket. The size check
// comes first because the subtraction in compare would wrap below zero.
bool LoopbackSocket::ReadUntil(const std::string& delimiter, std::string& out) {
    char byte;
    while (out.size() < delimiter.size() ||
           out.compare(out.size() - delimiter.size(), delimiter.size(), delimiter) != 0) {
        if (readSome(&byte, 1) != 1) {
            return false;
        }
        out.push_back(byte);
    }
    return true;
}

bool LoopbackSocket::ReadUntilClosed(std::string& out) {
    char chunk[65536];
    for (;;) {
        const long got = readSome(chunk, sizeof chunk);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        out.append(chunk, static_cast<std::size_t>(got));
    }
}

void LoopbackSocket::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Keeps the destructor from closing a number the system may have given out again.
        fd_ = -1;
    }
}

long LoopbackSocket::readSome(char* into, std::size_t limit) {
    for (;;) {
        if (!waitFor(fd_, POLLIN)) {
            return -1;
        }
        const ssize_t got = ::recv(fd_, into, limit, MSG_DONTWAIT);
        if (got >= 0) {
            return static_cast<long>(got);
        }
        if (errno != EAGAIN && errno != EINTR) {
            return -1;
        }
    }
}

LoopbackListener::LoopbackListener() : fd_(-1), port_(0) {
    fd_ = boundSocket(port_);
    if (fd_ >= 0) {
        ::listen(fd_, 16);
    }
}

LoopbackListener::~LoopbackListener() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Accepted sockets inherit the listener's buffer size, and a handshake completes without Accept,
// so call this before the client connects.
void LoopbackListener::LimitReceiveBuffer(int bytes) {
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

LoopbackSocket LoopbackListener::Accept() {
    // poll ignores a negative descriptor and would sit out the whole wait.
    if (fd_ < 0 || !waitFor(fd_, POLLIN)) {
        return LoopbackSocket();
    }
    return LoopbackSocket(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

RefusingPort::RefusingPort() : fd_(-1), port_(0) {
    fd_ = boundSocket(port_);
}

RefusingPort::~RefusingPort() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The port is released before the return, so another program can take it; 0 means none was found.
unsigned short FreeLoopbackPort() {
    unsigned short port = 0;
    const int fd = boundSocket(port);
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}
