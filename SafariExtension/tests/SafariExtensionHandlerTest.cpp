/*
 * Sends page messages straight to SafariExtensionHandler and checks the places where an effect can
 * show: the replies a page recorded, the rows in two databases in a scratch folder, and the
 * notifications posted through that folder. Requests travel from the page into the command
 * database; results travel from the result database to whichever page polls. The host is a fake
 * that counts how often it is asked to open, and a test sets its running flag by hand. Posted()
 * wraps a call when notifications matter, because it must be listening before the handler runs.
 */
#include <filesystem>
#include <optional>

#include <boost/asio/io_context.hpp>

#include "Notifications.h"
#include "RawDatabase.h"
#include "support/HandlerFixture.h"

namespace {

// The request is JSON text held in a string, not a nested object. The handler is expected to store
// that string as it stands, and to store nothing when the value under this key is not a string.
const nlohmann::json kStart = {{"korvex_cmd", R"({"cmd":"korvex_request_sequence_start"})"}};

// GoogleTest builds a new fixture for each test, so each starts with no database files and with
// host.opened at 0.
class PageMessages : public HandlerFixture {
protected:
    // The notifications posted while the function ran.
    template <typename Function>
    std::vector<Notifications::Notification> Posted(Function function) {
        boost::asio::io_context context;
        std::vector<Notifications::Notification> posted;
        Notifications::Observer observer(
            context, container.Path(), [&posted](const Notifications::Notification& notification) {
                posted.push_back(notification);
            });
        // Several tests expect no notifications at all, and an observer that failed to listen
        // would let them pass without proving anything.
        EXPECT_TRUE(observer.IsListening());
        function();
        // Posting sends the datagram before it returns, so it is waiting by now.
        context.poll();
        // A poll that runs out of work stops the context, and a stopped context runs nothing until
        // restart(). The second poll picks up handlers that became ready during the first.
        context.restart();
        context.poll();
        return posted;
    }

    std::vector<CommandRow> Commands() {
        TakenRows<CommandRow> taken = CommandDatabase(CommandFile()).Take();
        return taken.Rows();
    }
};

// Open() on the fake leaves running at false, so three messages give three starts, and the unknown
// name counts like the others. Once running is set, a further message leaves the count at 3.
TEST_F(PageMessages, EveryMessageStartsAHostThatDoesNotRunAndOnlyThen) {
    RecordingPage page("7");
    for (const char* name : {"korvex_get_result", "korvex_request_sequence_start", "no_such"}) {
        handler.HandleMessage(name, page, kStart);
    }
    EXPECT_EQ(host.opened, 3);
    host.running = true;
    handler.HandleMessage("korvex_get_result", page, nullptr);
    EXPECT_EQ(host.opened, 3);
}

// The payload is that of a valid request, so the name alone must be what keeps it from being
// stored.
TEST_F(PageMessages, AnUnknownNameDoesNothingButStartTheHost) {
    RecordingPage page("7");
    const auto posted = Posted([&] { handler.HandleMessage("korvex_hello", page, kStart); });
    EXPECT_EQ(host.opened, 1);
    EXPECT_TRUE(page.sent.empty());
    EXPECT_TRUE(posted.empty());
    // The fixture has already built a CommandDatabase on this path, so this also shows that
    // building one creates no file.
    EXPECT_FALSE(std::filesystem::exists(CommandFile()));
}

TEST_F(PageMessages, TheHostsCommandsAreStoredForThePageWithoutAReply) {
    const char* const commands[] = {
        "korvex_request_sequence_start",
        "korvex_request_sequence_cancel",
        "korvex_notify_confirmed_exclusive_application",
        "korvex_notify_confirmed_device_connection",
        "korvex_check_other_instance",
        "korvex_get_environment_information",
    };
    // This is the smallest signed 64-bit value. It has to come back digit for digit, as text.
    RecordingPage page("-9223372036854775808");
    // The text mixes single, double and escaped quotes to show that it is stored unchanged. Its
    // inner cmd, "x", matches no message name, so the name passed to HandleMessage() decides.
    const std::string request = R"({"cmd":"x","param":{"q":"it's \"quoted\""}})";
    for (const char* name : commands) {
        handler.HandleMessage(name, page, {{"korvex_cmd", request}});
    }
    const std::vector<CommandRow> rows = Commands();
    // Six messages with the same page and text must give six rows; duplicates are not merged.
    ASSERT_EQ(rows.size(), std::size(commands));
    for (const CommandRow& row : rows) {
        EXPECT_EQ(row.page, "-9223372036854775808");
        EXPECT_EQ(row.request, request);
    }
    EXPECT_TRUE(page.sent.empty());
}

// The cases vary the name, the type of the value, the userInfo and the key. The last one differs
// only in its capital K, so names are compared with case. They share one fixture, and the file
// check after the loop covers them together.
TEST_F(PageMessages, ACommandWithoutARequestTextOrNotTheHostsIsNotStored) {
    const struct {
        const char* name;
        nlohmann::json userInfo;
    } cases[] = {
        {"korvex_request_retry_for_device_busy", kStart},
        {"korvex_request_sequence_start", {{"korvex_cmd", 12}}},
        {"korvex_request_sequence_start", nullptr},
        {"korvex_request_sequence_start", nlohmann::json::object()},
        {"korvex_request_sequence_start", {{"cmd", "korvex_request_sequence_start"}}},
        {"Korvex_request_sequence_start", kStart},
    };
    for (const auto& each : cases) {
        RecordingPage page("1");
        handler.HandleMessage(each.name, page, each.userInfo);
        EXPECT_TRUE(page.sent.empty()) << each.name << " " << each.userInfo;
    }
    EXPECT_FALSE(std::filesystem::exists(CommandFile()));
}

// The rows belong to pages 1, 2 and an empty identifier, yet page 3 gets them all: a row's page
// does not filter a poll. A "return" row becomes korvep_result with type cmd, a "callback" row
// korvep_callback with type ev.
TEST_F(PageMessages, APollHandsEveryRowToThePollingPageInRowOrderAndTellsTheHost) {
    const ResultDatabase results(ResultFile());
    results.Insert("1", "return", R"({"cmd":"a"})");
    results.Insert("2", "callback", R"({"event":"b"})");
    results.Insert("", "callback", R"({"event":"c"})");
    RecordingPage page("3");

    const auto posted = Posted([&] { handler.HandleMessage("korvex_get_result", page, nullptr); });

    const decltype(page.sent) expected = {
        {"korvep_result", {{"type", "cmd"}, {"result", R"({"cmd":"a"})"}}},
        {"korvep_callback", {{"type", "ev"}, {"result", R"({"event":"b"})"}}},
        {"korvep_callback", {{"type", "ev"}, {"result", R"({"event":"c"})"}}},
    };
    EXPECT_EQ(page.sent, expected);
    // One notification is posted for the whole poll, not one for each of the three rows.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, "ContainingAppTerminateTimerFire");
    EXPECT_FALSE(posted[0].object);
    // Delivered rows are gone, so a second poll cannot send them again.
    EXPECT_TRUE(RawDatabase(ResultFile()).Ids().empty());
}

// The first round polls with no file. The second polls a file whose single row was inserted, then
// taken and committed.
TEST_F(PageMessages, APollOfAnEmptyOrMissingResultDatabaseSendsAndPostsNothing) {
    for (bool made : {false, true}) {
        if (made) {
            const ResultDatabase results(ResultFile());
            results.Insert("1", "return", "{}");
            results.Take().Commit();
        }
        RecordingPage page("3");
        const auto posted =
            Posted([&] { handler.HandleMessage("korvex_get_result", page, nullptr); });
        EXPECT_TRUE(page.sent.empty());
        EXPECT_TRUE(posted.empty());
    }
}

// Each round fills both databases again because the query removes their files, where a poll only
// empties the rows. The notification carries the asking page's identifier and is expected only in
// the round with a running host.
TEST_F(PageMessages, TheVersionReplyClearsBothDatabasesAndEndsARunningHost) {
    for (bool running : {false, true}) {
        host.running = running;
        CommandDatabase(CommandFile()).Insert("5", "{}");
        ResultDatabase(ResultFile()).Insert("5", "return", "{}");
        RecordingPage page("-41");

        const auto posted =
            Posted([&] { handler.HandleMessage("korvex_get_appversion", page, nullptr); });

        // The result is compared as text, so the order of its keys counts too. The version is the
        // one the fixture gave its handler.
        const decltype(page.sent) expected = {
            {"korvep_result",
             {{"type", "cmd"},
              {"result", R"({"cmd":"korvex_get_appversion","korvex_result":"success",)"
                         R"("version":"2.3.4"})"}}},
        };
        EXPECT_EQ(page.sent, expected);
        EXPECT_FALSE(std::filesystem::exists(CommandFile()));
        EXPECT_FALSE(std::filesystem::exists(ResultFile()));
        if (running) {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].name, "CommandTerminateEvent");
            EXPECT_EQ(posted[0].object, std::optional<std::string>("-41"));
        } else {
            EXPECT_TRUE(posted.empty());
        }
    }
}

// This handler shares the fixture's files through Shared() but has no version, so the clearing
// must not depend on having a reply to send.
TEST_F(PageMessages, WithoutAVersionTheQueryStillClearsButGetsNoReply) {
    SafariExtensionHandler unversioned(host, Shared(), std::nullopt);
    CommandDatabase(CommandFile()).Insert("5", "{}");
    RecordingPage page("1");
    unversioned.HandleMessage("korvex_get_appversion", page, nullptr);
    EXPECT_TRUE(page.sent.empty());
    EXPECT_FALSE(std::filesystem::exists(CommandFile()));
}

// With no paths there is nowhere to store, read or post, and the calls must still return normally.
// The host is asked to open for both messages all the same.
TEST(NoContainer, NothingIsWrittenReadOrPostedAndThePageHearsNothing) {
    FakeContainingApp host;
    SafariExtensionHandler handler(
        host, {CommandDatabase(std::nullopt), ResultDatabase(std::nullopt), std::nullopt}, "1");
    RecordingPage page("1");
    handler.HandleMessage("korvex_request_sequence_start", page, kStart);
    handler.HandleMessage("korvex_get_result", page, nullptr);
    EXPECT_TRUE(page.sent.empty());
    EXPECT_EQ(host.opened, 2);
}

} // namespace
