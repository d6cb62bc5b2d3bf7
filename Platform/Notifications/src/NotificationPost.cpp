/*
 * Posts by walking the socket folder: the text is encoded once and sent as one datagram to each
 * observer socket found there, without blocking, and sockets whose observer has ended are removed
 * on the way.
 */
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "NotificationSockets.h"
#include "NotificationText.h"
#include "Notifications.h"

namespace Notifications {
namespace {

// unique_ptr skips the deleter for null, so a failed opendir never reaches closedir.
struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

struct SocketCloser {
    int descriptor;
    ~SocketCloser() {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
};

} // namespace

std::size_t Post(const std::string& folder, const Notification& notification) {
    const std::string sockets = SocketFolder(folder);
    const std::unique_ptr<DIR, DirectoryCloser> directory(opendir(sockets.c_str()));
    const SocketCloser sender{socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (directory == nullptr || sender.descriptor < 0) {
        return 0;
    }
    const std::string datagram = EncodeNotification(notification);
    std::size_t delivered = 0;
    while (const dirent* entry = readdir(directory.get())) {
        if (!IsSocketName(entry->d_name)) {
            continue;
        }
        const std::string path = sockets + "/" + entry->d_name;
        const std::optional<sockaddr_un> address = SocketAddress(path);
        if (!address) {
            continue;
        }
        // MSG_DONTWAIT keeps one observer with a full queue from holding up the rest: the send
        // fails with EAGAIN, is not counted, and its socket file stays.
        const ssize_t sent =
            sendto(sender.descriptor, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
        if (sent == static_cast<ssize_t>(datagram.size())) {
            ++delivered;
        } else if (sent < 0 && errno == ECONNREFUSED) {
            // Left behind by an observer that ended without closing.
            unlink(path.c_str());
        }
    }
    // Counts datagrams queued by the kernel, not handlers run.
    return delivered;
}

} // namespace Notifications
