#pragma once

#include <sys/un.h>

#include <optional>
#include <string>

namespace Notifications {

// The observers' sockets lie in one subfolder of the shared folder, one socket each.
std::string SocketFolder(const std::string& folder);
bool IsSocketName(const std::string& name);
// A socket name no other observer alive uses.
std::string NewSocketName();
// Nothing when the path does not fit a socket address.
std::optional<sockaddr_un> SocketAddress(const std::string& path);

} // namespace Notifications
