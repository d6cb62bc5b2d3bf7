/*
 * Exercises posting and observing over real sockets in a fresh temporary folder for each test.
 * Observers share the fixture's io_context, which runs only inside receive, so everything posted
 * before that call waits in the kernel's queues and is then handled on the test's own thread. The
 * recorder handlers store what arrives and raise one common count, which tells receive when to
 * stop. sendRaw goes round Post to deliver bytes and sender credentials that Post would not
 * produce.
 */
#include "Notifications.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

namespace Notifications {

// Lies in the namespace of Notification, like PrintTo, so that GoogleTest finds both by
// argument-dependent lookup.
bool operator==(const Notification& left, const Notification& right) {
    return left.name == right.name && left.object == right.object;
}

void PrintTo(const Notification& notification, std::ostream* out) {
    *out << notification.name << "(" << notification.object.value_or("<none>") << ")";
}

} // namespace Notifications

namespace {

namespace fs = std::filesystem;
using Notifications::Notification;
using Notifications::Observer;

// The socket files of the observers in a folder.
std::vector<fs::path> socketFiles(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder + "/Notifications", ignored)) {
        files.push_back(entry.path());
    }
    return files;
}

// Sends raw bytes to a socket, claiming the given user when one is named (only root may
// claim another).
void sendRaw(const fs::path& socketFile, const std::string& bytes,
             std::optional<uid_t> claimedUser = std::nullopt) {
    const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // ASSERT macros return from the function, so this helper must return void; the calling test
    // still goes on.
    ASSERT_GE(sender, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketFile.c_str());
    iovec data{const_cast<char*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof(address);
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    // Without a claim the kernel adds the real credentials itself, because the observer's socket
    // has SO_PASSCRED.
    if (claimedUser) {
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_CREDENTIALS;
        header->cmsg_len = CMSG_LEN(sizeof(ucred));
        const ucred claimed{getpid(), *claimedUser, *claimedUser};
        std::memcpy(CMSG_DATA(header), &claimed, sizeof(claimed));
    }
    EXPECT_EQ(sendmsg(sender, &message, 0), static_cast<ssize_t>(bytes.size()));
    close(sender);
}

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "NotificationsTest.XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs the context until the observers have received the given number of notifications,
    // for ten seconds at most.
    void receive(std::size_t count) {
        boost::asio::steady_timer limit(context_, std::chrono::seconds(10));
        limit.async_wait([&](const boost::system::error_code&) { context_.stop(); });
        // run_one returns at once on a stopped context, so an earlier stop is cleared first.
        context_.restart();
        // When the limit stops the context first, the loop just ends and the caller's comparison
        // reports what is missing.
        while (total_ < count && !context_.stopped()) {
            context_.run_one();
        }
    }
    Observer::Handler recorder() { return recorder(received_); }
    Observer::Handler recorder(std::vector<Notification>& into) {
        return [this, &into](const Notification& notification) {
            into.push_back(notification);
            ++total_;
        };
    }

    std::string folder_;
    boost::asio::io_context context_;
    std::vector<Notification> received_;
    std::size_t total_ = 0;
};

TEST_F(NotificationsTest, EveryListeningObserverReceivesEachPost) {
    // Declared before the observers so that it is destroyed after the one that writes to it.
    std::vector<Notification> secondReceived;
    Observer first(context_, folder_, recorder());
    Observer second(context_, folder_, recorder(secondReceived));
    ASSERT_TRUE(first.IsListening());
    ASSERT_TRUE(second.IsListening());

    const Notification withObject{"CommandTerminateEvent", "-4611686018427387904"};
    const Notification withoutObject{"ContainingAppTerminateTimerFire", std::nullopt};
    // The lone \xff byte is not valid UTF-8, so it arrives as the three bytes of U+FFFD; the empty
    // object must not turn into a missing one.
    const Notification emptyObject{"quotes \" and ' and \xff", ""};
    for (const Notification& notification : {withObject, withoutObject, emptyObject}) {
        EXPECT_EQ(Notifications::Post(folder_, notification), 2u);
    }
    receive(6);

    const Notification replaced{"quotes \" and ' and \xef\xbf\xbd", ""};
    const std::vector<Notification> expected{withObject, withoutObject, replaced};
    EXPECT_EQ(received_, expected);
    EXPECT_EQ(secondReceived, expected);
}

TEST_F(NotificationsTest, APostNobodyListensToIsLost) {
    // No observer has made the Notifications subfolder yet, so opendir fails and Post returns 0.
    EXPECT_EQ(Notifications::Post(folder_, {"CommandTerminateEvent", "1"}), 0u);
    {
        Observer gone(context_, folder_, recorder());
        ASSERT_EQ(socketFiles(folder_).size(), 1u);
    }
    EXPECT_TRUE(socketFiles(folder_).empty());
    EXPECT_EQ(Notifications::Post(folder_, {"CommandTerminateEvent", "1"}), 0u);

    Observer late(context_, folder_, recorder());
    Notifications::Post(folder_, {"ContainingAppTerminateTimerFire", std::nullopt});
    receive(1);
    EXPECT_EQ(received_, (std::vector<Notification>{{"ContainingAppTerminateTimerFire", {}}}));
}

TEST_F(NotificationsTest, ASocketLeftByAnEndedObserverIsRemovedByTheNextPost) {
    { Observer crashed(context_, folder_, recorder()); }
    // The observer above made the subfolder, which bind needs; the name ends in .sock so that Post
    // tries it.
    const fs::path stale = fs::path(folder_) / "Notifications" / "1-0.sock";
    const int bound = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, stale.c_str());
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Closing does not remove the file, so a later send to it fails with ECONNREFUSED.
    close(bound);

    EXPECT_EQ(Notifications::Post(folder_, {"CommandTerminateEvent", "1"}), 0u);
    EXPECT_FALSE(fs::exists(stale));
}

TEST_F(NotificationsTest, UnreadableDatagramsAreSkippedAndTheObserverGoesOn) {
    Observer observer(context_, folder_, recorder());
    const fs::path socketFile = socketFiles(folder_).at(0);
    // In turn: a parse failure, an array, a missing name, a name and then an object that are not
    // text, and an empty datagram.
    const char* unreadable[] = {
        "not json",
        "[\"CommandTerminateEvent\"]",
        "{\"object\":\"1\"}",
        "{\"name\":5}",
        "{\"name\":\"CommandTerminateEvent\",\"object\":7}",
        "",
    };
    for (const char* bytes : unreadable) {
        sendRaw(socketFile, bytes);
    }
    // Queued last, so its arrival shows that the six before it were passed over without ending the
    // loop.
    sendRaw(socketFile, "{\"name\":\"CommandTerminateEvent\",\"object\":\"9\"}");
    receive(1);
    EXPECT_EQ(received_, (std::vector<Notification>{{"CommandTerminateEvent", "9"}}));
}

TEST_F(NotificationsTest, ANotificationFromAnotherUserIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can send in another user's name";
    }
    Observer observer(context_, folder_, recorder());
    const fs::path socketFile = socketFiles(folder_).at(0);
    // The observer runs as user 0 here, so 65534 fails the uid comparison before the text is
    // decoded.
    sendRaw(socketFile, "{\"name\":\"CommandTerminateEvent\",\"object\":\"other\"}", 65534);
    sendRaw(socketFile, "{\"name\":\"CommandTerminateEvent\",\"object\":\"own\"}", geteuid());
    receive(1);
    EXPECT_EQ(received_, (std::vector<Notification>{{"CommandTerminateEvent", "own"}}));
}

TEST_F(NotificationsTest, AnObserverThatCannotListenSaysSo) {
    // The 120 characters exceed the 108 bytes of sun_path on Linux, while a folder name may have
    // 255; the subfolder is made, but SocketAddress refuses the path.
    const std::string tooLong = folder_ + "/" + std::string(120, 'x');
    ASSERT_TRUE(fs::create_directory(tooLong));
    Observer observer(context_, tooLong, recorder());
    EXPECT_FALSE(observer.IsListening());
    EXPECT_EQ(Notifications::Post(tooLong, {"CommandTerminateEvent", "1"}), 0u);
}

} // namespace
