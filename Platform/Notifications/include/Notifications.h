#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>

namespace Notifications {

// A notification between the processes of one user: a name and an optional text object.
struct Notification {
    std::string name;
    std::optional<std::string> object;
};

// Delivers the notification at once to every observer listening in the folder and
// returns how many there were; it is lost for anyone who is not listening now.
std::size_t Post(const std::string& folder, const Notification& notification);

// Listens for the notifications posted in a folder while it lives; the handler runs on the
// thread that runs the context. A notification sent by another user, or one that cannot be
// read, never reaches the handler.
class Observer {
public:
    using Handler = std::function<void(const Notification&)>;

    Observer(boost::asio::io_context& context, const std::string& folder, Handler handler);
    // Stops listening; the handler is not called afterwards.
    ~Observer();
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    // False when the folder could not be made or the socket not be opened there.
    bool IsListening() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace Notifications
