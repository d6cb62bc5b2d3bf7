/*
 * Carries bytes over a TCP socket and turns its failures into bus results. Connect tries the
 * resolved addresses in turn and hands over a connected blocking socket; reads and writes then
 * loop until the whole length has moved. Reads take what has arrived and poll against a deadline,
 * while writes have no time limit and may block until the peer accepts the bytes or the link
 * breaks. The object owns its descriptor, with -1 for none.
 */
#include "TcpLink.h"

#include "UsbErrno.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

namespace Usb {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` until the deadline; 0 timeout means no deadline.
UsbResult WaitFor(int fd, short events, Clock::time_point deadline, bool bounded) {
    // A signal can interrupt poll, so the remaining time is worked out anew each round: with 1000
    // ms allowed and a signal after 300, the next wait is 700.
    for (;;) {
        int waitMs = -1;
        if (bounded) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The cast drops fractions, so less than 1 ms left counts as passed. This also keeps a
            // negative wait, which poll takes as endless, from reaching it.
            if (left.count() <= 0) {
                return UsbResult::Timeout;
            }
            waitMs = static_cast<int>(left.count());
        }
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, waitMs);
        if (ready > 0) {
            // Errors and hang-ups also make poll return above 0; the caller's next socket call
            // finds out which it was.
            return UsbResult::Success;
        }
        if (ready < 0 && errno != EINTR) {
            return UsbResultFromSocketErrno(errno);
        }
    }
}

// On success the caller owns the open descriptor in fd; on failure fd is -1 and nothing stays
// open. The socket starts non-blocking so that the connection attempt can be bounded by poll.
UsbResult ConnectOne(const addrinfo& address, unsigned timeoutMs, int& fd) {
    fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                  address.ai_protocol);
    if (fd < 0) {
        return UsbResultFromSocketErrno(errno);
    }
    UsbResult result = UsbResult::Success;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        result =
            errno == EINPROGRESS
                ? WaitFor(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(timeoutMs), true)
                : UsbResultFromSocketErrno(errno);
        if (result == UsbResult::Success) {
            // Becoming writable only says that the attempt has ended. SO_ERROR tells how, with 0
            // for a connection made.
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
            result = UsbResultFromSocketErrno(error);
        }
    }
    if (result == UsbResult::Success) {
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        // Small packets go out at once instead of waiting for earlier data to be acknowledged.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return result;
    }
    ::close(fd);
    fd = -1;
    return result;
}

} // namespace

// The source is left with -1, so only one of the two objects closes the descriptor.
TcpLink::TcpLink(TcpLink&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpLink& TcpLink::operator=(TcpLink&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TcpLink::~TcpLink() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The time limit applies to each address separately, and name resolution is not covered by it: two
// silent addresses at 1000 ms take about 2000. When none connects, the result is that of the last
// one tried.
UsbResult TcpLink::Connect(const std::string& host, std::uint16_t port, unsigned timeoutMs,
                           TcpLink& link) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses) != 0) {
        return UsbResult::NotFound;
    }
    UsbResult result = UsbResult::NotFound;
    for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        int fd = -1;
        result = ConnectOne(*address, timeoutMs, fd);
        if (result == UsbResult::Success) {
            // The move assignment closes any connection that link held before.
            link = TcpLink(fd);
            break;
        }
    }
    ::freeaddrinfo(addresses);
    return result;
}

UsbResult TcpLink::ReadExactly(std::uint8_t* data, std::size_t length, unsigned timeoutMs) const {
    // One deadline covers the whole length, however many pieces it arrives in; a timeoutMs of 0
    // waits without limit. Bytes read before a failure are gone from the stream, so a retry would
    // start in the middle of a packet.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < length) {
        // Bytes that are there already are taken without waiting for them first.
        const ssize_t got = ::recv(fd_, data + done, length - done, MSG_DONTWAIT);
        if (got == 0) {
            // Zero bytes mean the peer has closed its side, even if part of the length had already
            // arrived.
            return UsbResult::NoDevice;
        }
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return UsbResultFromSocketErrno(errno);
        }
        const UsbResult ready = WaitFor(fd_, POLLIN, deadline, timeoutMs != 0);
        if (ready != UsbResult::Success) {
            return ready;
        }
    }
    return UsbResult::Success;
}

// Polls once for data on the link or a wake-up on wakeFd. Timeout is also the result when only
// wakeFd fired or a signal interrupted the wait, so callers look at woken as well; both can be
// ready together. wakeFd is not read here and stays readable until it is drained.
UsbResult TcpLink::WaitReadable(int wakeFd, unsigned timeoutMs, bool& woken) const {
    woken = false;
    pollfd entries[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(entries, 2, static_cast<int>(timeoutMs));
    if (ready < 0) {
        return errno == EINTR ? UsbResult::Timeout : UsbResultFromSocketErrno(errno);
    }
    woken = (entries[1].revents & POLLIN) != 0;
    // Any event counts, including a hang-up or error, so that the following read reports it.
    return entries[0].revents != 0 ? UsbResult::Success : UsbResult::Timeout;
}

UsbResult TcpLink::WriteAll(const std::uint8_t* data, std::size_t length) const {
    const BytesView piece{data, length};
    return WriteAll(&piece, 1);
}

UsbResult TcpLink::WriteAll(const BytesView* pieces, std::size_t count) const {
    // The list is a private copy, since partial writes move its entries forward and the caller's
    // pieces must stay unchanged. Empty pieces are left out, so a call with no bytes sends
    // nothing.
    std::vector<iovec> vectors;
    vectors.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (pieces[i].length > 0) {
            vectors.push_back({const_cast<std::uint8_t*>(pieces[i].data), pieces[i].length});
        }
    }
    std::size_t first = 0;
    while (first < vectors.size()) {
        msghdr message{};
        message.msg_iov = &vectors[first];
        message.msg_iovlen = vectors.size() - first;
        // Without MSG_NOSIGNAL, writing to a broken connection would raise SIGPIPE, which ends the
        // process by default.
        const ssize_t sent = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The wait is unbounded, so the deadline passed here is ignored.
                const UsbResult ready = WaitFor(fd_, POLLOUT, Clock::now(), false);
                if (ready != UsbResult::Success) {
                    return ready;
                }
                continue;
            }
            return UsbResultFromSocketErrno(errno);
        }
        // A partial write ends inside some piece: go on from the first byte not yet sent.
        auto left = static_cast<std::size_t>(sent);
        // With pieces of 48 and 512 bytes and 100 sent, the first is finished, 52 are left over,
        // and the second goes on at offset 52 with 460 to send.
        while (first < vectors.size() && left >= vectors[first].iov_len) {
            left -= vectors[first].iov_len;
            ++first;
        }
        if (left > 0) {
            vectors[first].iov_base = static_cast<std::uint8_t*>(vectors[first].iov_base) + left;
            vectors[first].iov_len -= left;
        }
    }
    return UsbResult::Success;
}

// Ends both directions, which wakes a thread blocked on the socket. The descriptor stays open
// until destruction or reassignment, so its number cannot be reused under that thread.
void TcpLink::Shutdown() const {
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

// The peer sees the end of the stream after the data already sent, while this side can still read.
void TcpLink::ShutdownWrite() const {
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_WR);
    }
}

} // namespace Usb
