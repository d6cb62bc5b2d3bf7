/*
 * Checks the page's message format without a handler: how commands are packed, which replies are
 * accepted, and how prompts lead to their confirmations. The reply and prompt tests run tables of
 * cases through ReadAnswer, RoleOf and ConfirmationFor.
 */
#include <gtest/gtest.h>

#include "PageMessages.h"

namespace {

using namespace PageMessages;

TEST(PageMessagesTest, ACommandCarriesItsRequestAsText) {
    const nlohmann::json frame = CommandFrame("7", kSequenceStart, {{"trigger_url", "http://t"}});
    EXPECT_EQ(frame["page"], "7");
    EXPECT_EQ(frame["name"], kSequenceStart);
    // Taking korvex_cmd as a string is itself part of the check, because get throws if the request
    // was nested as an object.
    const nlohmann::json request =
        nlohmann::json::parse(frame["userInfo"]["korvex_cmd"].get<std::string>());
    EXPECT_EQ(request,
              (nlohmann::json{{"cmd", kSequenceStart}, {"param", {{"trigger_url", "http://t"}}}}));
    // A command without parameters must still carry an empty object, not null or a missing key.
    EXPECT_EQ(nlohmann::json::parse(CommandFrame("7", kSequenceCancel)["userInfo"]["korvex_cmd"]
                                        .get<std::string>())["param"],
              nlohmann::json::object());
}

TEST(PageMessagesTest, OnlyWellFormedRepliesAreResultsOrEvents) {
    // Both arguments are JSON values, so a case can also put a number where the name or the result
    // text belongs.
    auto reply = [](const nlohmann::json& name, const nlohmann::json& result) {
        return nlohmann::json{{"page", "1"}, {"name", name}, {"userInfo", {{"result", result}}}};
    };
    struct Case {
        nlohmann::json frame;
        Answer::Kind kind;
    };
    // After the two good replies come a name that does not fit its key, text that is no JSON
    // object, values of the wrong type, and frames without usable user info. Each must come back
    // as Unreadable without an exception.
    const std::vector<Case> cases = {
        {reply(kResultReply, R"({"cmd":"c","korvex_result":"success"})"), Answer::Kind::Result},
        {reply(kEventReply, R"({"event":"korvex_ev_progress"})"), Answer::Kind::Event},
        {reply(kResultReply, R"({"event":"e"})"), Answer::Kind::Unreadable},
        {reply(kEventReply, R"({"cmd":"c"})"), Answer::Kind::Unreadable},
        {reply(kResultReply, "not json"), Answer::Kind::Unreadable},
        {reply(kResultReply, "[1,2]"), Answer::Kind::Unreadable},
        {reply(kResultReply, 5), Answer::Kind::Unreadable},
        {reply(5, R"({"cmd":"c"})"), Answer::Kind::Unreadable},
        {{{"error", "not_an_object"}}, Answer::Kind::Unreadable},
        {nlohmann::json::array(), Answer::Kind::Unreadable},
        {{{"page", "1"}, {"name", kResultReply}, {"userInfo", "text"}}, Answer::Kind::Unreadable},
    };
    for (const Case& c : cases) {
        // The frame is printed on failure, since the loop's line alone would not tell which case
        // broke.
        EXPECT_EQ(ReadAnswer(c.frame).kind, c.kind) << c.frame.dump();
    }
}

TEST(PageMessagesTest, PromptsAreAnsweredByTheirConfirmation) {
    // The last three cases need no confirmation: a completion, an error and a name missing from
    // the table.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"korvex_ev_detect_none_device", kConfirmedDeviceConnection},
        {"korvex_ev_detect_multi_devices", kConfirmedDeviceConnection},
        {"korvex_ev_detect_device_busy", kConfirmedDeviceConnection},
        {"korvex_ev_detect_gvr", kConfirmedExclusiveApplication},
        {"korvex_ev_detect_hpx", kConfirmedExclusiveApplication},
        {kCompleteEvent, std::nullopt},
        {"korvex_ev_error_from_device", std::nullopt},
        {"korvex_ev_something_new", std::nullopt},
    };
    for (const auto& [event, confirmation] : cases) {
        EXPECT_EQ(ConfirmationFor(RoleOf(event)), confirmation) << event;
    }
    // The error and the unknown name both give no confirmation above, so their roles are compared
    // here to tell them apart. The difference matters to the player, which ends on a failure and
    // ignores an unknown event.
    EXPECT_EQ(RoleOf("korvex_ev_error_from_device"), EventRole::Failed);
    EXPECT_EQ(RoleOf("korvex_ev_something_new"), EventRole::Unknown);
}

} // namespace
