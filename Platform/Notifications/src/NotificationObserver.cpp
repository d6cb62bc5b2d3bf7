/*
 * Receives the notifications of one observer through a Unix datagram socket of its own. Open binds
 * the socket and arms a single wait on the io_context; when it fires, ReceiveWaiting drains the
 * queue, checks each sender, decodes the text, calls the handler and arms the next wait. The wait
 * holds State only weakly, so destroying the Observer closes the socket and lets State remove the
 * socket file.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <boost/asio/local/datagram_protocol.hpp>

#include "NotificationSockets.h"
#include "NotificationText.h"
#include "Notifications.h"

namespace Notifications {
namespace {

// A longer datagram is cut by recvmsg, flagged MSG_TRUNC and then dropped.
constexpr std::size_t kLargestDatagram = 64 * 1024;

// The datagram's text when it came whole from a process of our own user.
std::optional<std::string> receiveFromOwnUser(int descriptor, bool& more) {
    std::vector<char> buffer(kLargestDatagram);
    iovec data{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t received = recvmsg(descriptor, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    // Stays true for a datagram that is refused below, so one bad message does not end the
    // caller's loop; an empty queue (EAGAIN) does.
    more = received >= 0 || errno == EINTR;
    if (received < 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
        return std::nullopt;
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS &&
            header->cmsg_len == CMSG_LEN(sizeof(ucred))) {
            ucred sender{};
            std::memcpy(&sender, CMSG_DATA(header), sizeof(sender));
            // The kernel supplies or checks these credentials because Open set SO_PASSCRED;
            // without that option no such header would arrive and every datagram would be refused.
            if (sender.uid == geteuid()) {
                return std::string(buffer.data(), static_cast<std::size_t>(received));
            }
        }
    }
    return std::nullopt;
}

} // namespace

struct Observer::State : std::enable_shared_from_this<Observer::State> {
    State(boost::asio::io_context& context, Handler handler)
        : socket(context), handler(std::move(handler)) {}

    ~State() {
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }

    bool Open(const std::string& folder) {
        const std::string sockets = SocketFolder(folder);
        if (mkdir(sockets.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        const std::string candidate = sockets + "/" + NewSocketName();
        const std::optional<sockaddr_un> address = SocketAddress(candidate);
        const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (!address || descriptor < 0) {
            if (descriptor >= 0) {
                close(descriptor);
            }
            return false;
        }
        const int on = 1;
        // A file left by an ended process with the same pid would make bind fail with EADDRINUSE.
        unlink(candidate.c_str());
        if (setsockopt(descriptor, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0 ||
            bind(descriptor, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
            close(descriptor);
            return false;
        }
        // Set only once bind has made the file, so ~State never unlinks a path this object did not
        // create.
        path = candidate;
        boost::system::error_code error;
        // From success on the Asio socket owns the descriptor; until then each failure closes it
        // by hand.
        socket.assign(boost::asio::local::datagram_protocol(), descriptor, error);
        if (error) {
            close(descriptor);
            return false;
        }
        WaitForNext();
        return true;
    }

    void WaitForNext() {
        // weak_from_this needs a shared_ptr owner, so Open must run after make_shared, not in the
        // constructor.
        socket.async_wait(boost::asio::socket_base::wait_read,
                          [weak = weak_from_this()](const boost::system::error_code& error) {
                              const std::shared_ptr<State> self = weak.lock();
                              if (!error && self != nullptr) {
                                  self->ReceiveWaiting();
                              }
                          });
    }

    void ReceiveWaiting() {
        // The handler may destroy the Observer; this keeps State and the running handler alive,
        // and the is_open checks then stop the loop and the next wait.
        const std::shared_ptr<State> keepAlive = shared_from_this();
        bool more = true;
        while (more && socket.is_open()) {
            const std::optional<std::string> datagram =
                receiveFromOwnUser(socket.native_handle(), more);
            const std::optional<Notification> notification =
                datagram ? DecodeNotification(*datagram) : std::nullopt;
            if (notification) {
                handler(*notification);
            }
        }
        if (socket.is_open()) {
            WaitForNext();
        }
    }

    boost::asio::local::datagram_protocol::socket socket;
    Handler handler;
    std::string path;
};

Observer::Observer(boost::asio::io_context& context, const std::string& folder, Handler handler)
    : state_(std::make_shared<State>(context, std::move(handler))) {
    if (!state_->Open(folder)) {
        boost::system::error_code ignored;
        state_->socket.close(ignored);
    }
}

Observer::~Observer() {
    boost::system::error_code ignored;
    state_->socket.close(ignored);
}

bool Observer::IsListening() const {
    return state_->socket.is_open();
}

} // namespace Notifications
