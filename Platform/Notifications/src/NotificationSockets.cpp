/*
 * Names, recognises and addresses the socket files through which posts find observers.
 */
#include "NotificationSockets.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace Notifications {
namespace {

constexpr char kSuffix[] = ".sock";

} // namespace

std::string SocketFolder(const std::string& folder) {
    return folder + "/Notifications";
}

bool IsSocketName(const std::string& name) {
    // Without the terminating zero this is 5; a name of just ".sock" is refused.
    const std::size_t length = sizeof(kSuffix) - 1;
    return name.size() > length && name.compare(name.size() - length, length, kSuffix) == 0;
}

std::string NewSocketName() {
    // The pid separates processes, the atomic counter the observers within one, as in 4711-0.sock
    // and 4711-1.sock.
    static std::atomic<unsigned> next{0};
    return std::to_string(getpid()) + "-" + std::to_string(next++) + kSuffix;
}

std::optional<sockaddr_un> SocketAddress(const std::string& path) {
    sockaddr_un address{};
    // Leaves room for the terminator; an embedded zero would silently shorten the path.
    if (path.empty() || path.size() >= sizeof(address.sun_path) ||
        path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

} // namespace Notifications
