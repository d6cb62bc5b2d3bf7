/*
 * Turns a notification into one line of JSON and back, refusing unfit input with an empty result
 * instead of an exception.
 */
#include "NotificationText.h"

#include <nlohmann/json.hpp>

namespace Notifications {

std::string EncodeNotification(const Notification& notification) {
    nlohmann::json text = {{"name", notification.name}};
    if (notification.object) {
        text["object"] = *notification.object;
    }
    // Bytes that are not UTF-8 become U+FFFD; the default error handler would throw.
    return text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Notification> DecodeNotification(const std::string& datagram) {
    // With exceptions off, broken JSON gives a discarded value, which is_object refuses.
    const nlohmann::json text = nlohmann::json::parse(datagram, nullptr, false);
    if (!text.is_object()) {
        return std::nullopt;
    }
    const auto name = text.find("name");
    const auto object = text.find("object");
    if (name == text.end() || !name->is_string() ||
        (object != text.end() && !object->is_string())) {
        return std::nullopt;
    }
    Notification notification{name->get<std::string>(), std::nullopt};
    // A missing object stays distinct from an empty one.
    if (object != text.end()) {
        notification.object = object->get<std::string>();
    }
    return notification;
}

} // namespace Notifications
