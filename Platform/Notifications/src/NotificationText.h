#pragma once

#include <optional>
#include <string>

#include "Notifications.h"

namespace Notifications {

// One notification is one datagram holding a JSON object {"name": ..., "object": ...}.
std::string EncodeNotification(const Notification& notification);
// Nothing for a datagram that is not such an object with a text name and, when present, a
// text object.
std::optional<Notification> DecodeNotification(const std::string& datagram);

} // namespace Notifications
