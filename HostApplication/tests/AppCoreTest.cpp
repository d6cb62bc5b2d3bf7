/*
 * Drives AppCore with a fake glue library, offline network services and a result database in a
 * scratch folder. Requests go in as JSON text through MethodCall, and their effects are read from
 * the library's recorded calls, the result rows and GetPage. Events enter through the library's
 * callbacks and are handled when the main loop is polled. takeRows removes what it returns, so a
 * later check in the same test sees only newer rows.
 */
#include "AppCore.h"
#include "IAppCore.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ScratchFolder.h"
#include "support/FakeGlueLibrary.h"
#include "support/OfflineNetworkServices.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kStart[] = "korvex_request_sequence_start";
constexpr char kCancel[] = "korvex_request_sequence_cancel";
constexpr char kCheck[] = "korvex_check_other_instance";
constexpr char kEnvironment[] = "korvex_get_environment_information";
constexpr char kProgress[] = "korvex_ev_progress";
constexpr char kCancelled[] = "korvex_ev_finish_to_cancel_successfully";

// A result row as the page reads it: the text parsed back into its members.
struct Row {
    std::string page;
    std::string process;
    // Compared as a map, so the order of the members in the JSON text does not matter.
    StringMap members;
};

bool operator==(const Row& left, const Row& right) {
    return left.page == right.page && left.process == right.process &&
           left.members == right.members;
}

// GoogleTest finds this function through the type of its argument and uses it to show rows in
// failure messages.
void PrintTo(const Row& row, std::ostream* out) {
    *out << "[" << row.page << "] " << row.process << " {";
    for (const auto& [key, value] : row.members) {
        *out << " " << key << "=" << value;
    }
    *out << " }";
}

// The param member is written even when params is empty; a request without it has to be spelled
// out as text.
std::string request(const std::string& command, const StringMap& params = {}) {
    return nlohmann::json{{"cmd", command}, {"param", params}}.dump();
}

// Works on its own copy, so the caller's map can be used again for the expected values.
StringMap withMember(StringMap map, const std::string& key, const std::string& value) {
    map[key] = value;
    return map;
}

class AppCoreTest : public ::testing::Test {
protected:
    void SetUp() override { core_.CreateGlue(); }

    // Every row written so far, taken out of the result database.
    std::vector<Row> takeRows() {
        // Commit is what removes the rows from the database; without it the next call would return
        // them again.
        TakenRows<ResultRow> taken = results_.Take();
        EXPECT_TRUE(taken.Commit());
        std::vector<Row> rows;
        for (const ResultRow& row : taken.Rows()) {
            // Parsing throws on text that is not JSON or has a member that is not a string, so a
            // malformed row fails the test.
            rows.push_back({row.page, row.process, nlohmann::json::parse(row.param)});
        }
        return rows;
    }

    // Reports the events from a thread of their own, as the library's worker does, then
    // lets the main loop handle what they queued.
    void reportEvents(const std::vector<std::pair<std::string, StringMap>>& events) {
        // join comes before poll, so all events are queued, in order, by the time the loop handles
        // them. NotifyEvent itself has to answer with an empty map.
        std::thread worker([&] {
            for (const auto& [name, params] : events) {
                EXPECT_THAT(library_.Callbacks()->NotifyEvent(name, params, 0), IsEmpty());
            }
        });
        worker.join();
        loop_.Context().poll();
    }

    // Makes the page hold the core through a start request and forgets its result row.
    void makePrimary(const std::string& page) {
        // Also leaves one call in the library's record, which later checks have to allow for.
        core_.MethodCall(page, request(kStart, {{"trigger_url", "https://portal/task"}}));
        ASSERT_EQ(core_.GetPage(), page);
        takeRows();
    }

    // The order of these members matters: results_ opens its file inside folder_, and core_ comes
    // last because it is built from the others and must be destroyed before them.
    ScratchFolder folder_;
    ResultDatabase results_{folder_ / "korvex.db"};
    Application::MainLoop loop_;
    FakeGlueLibrary library_;
    OfflineNetworkServices network_;
    AppCore core_{loop_, library_, network_, results_};
};

TEST_F(AppCoreTest, ARequestBecomesAGlueCallAndAResultRowForItsPage) {
    library_.Answer(kEnvironment, {{"korvex_result", "success"}, {"platform_type", "Mac"}});
    core_.MethodCall("17", request(kEnvironment, {{"x", "1"}}));

    EXPECT_THAT(library_.Calls(), ElementsAre(GlueCall{kEnvironment, {{"x", "1"}}}));
    // The row is the library's answer plus a cmd member naming the request. The request's own x is
    // not part of it.
    EXPECT_THAT(takeRows(), ElementsAre(Row{"17",
                                            "return",
                                            {{"cmd", kEnvironment},
                                             {"korvex_result", "success"},
                                             {"platform_type", "Mac"}}}));
    EXPECT_EQ(core_.GetPage(), "") << "only a start or cancel makes a page primary";
}

// While P holds the core, the host answers Q itself for three of the commands: a start is refused,
// a cancel succeeds and is followed by its finishing event, and a check reports that another
// instance exists. The environment request still goes to the library.
TEST_F(AppCoreTest, AnotherPageIsAnsweredByTheHostWhileOnePageHoldsTheCore) {
    struct Case {
        std::string command;
        std::vector<Row> rows;
        bool reachesLibrary;
    };
    const Case cases[] = {
        {kStart,
         {{"Q", "return", {{"cmd", kStart}, {"korvex_result", "err_not_primary_instance"}}}},
         false},
        {kCancel,
         {{"Q", "return", {{"cmd", kCancel}, {"korvex_result", "success"}}},
          {"Q", "callback", {{"event", kCancelled}}}},
         false},
        {kCheck,
         {{"Q",
           "return",
           {{"cmd", kCheck},
            {"korvex_result", "success"},
            {"check_other_instance_result", "existence"}}}},
         false},
        {kEnvironment,
         {{"Q", "return", {{"cmd", kEnvironment}, {"korvex_result", "from library"}}}},
         true},
    };
    // A result text that appears in no other case, so the row proves that the library gave the
    // answer.
    library_.Answer(kEnvironment, {{"korvex_result", "from library"}});
    makePrimary("P");
    for (const Case& c : cases) {
        // Calls add up over the cases, and makePrimary has already made one, so only the
        // difference is checked.
        const std::size_t callsBefore = library_.Calls().size();
        core_.MethodCall("Q", request(c.command));
        EXPECT_EQ(takeRows(), c.rows) << c.command;
        EXPECT_EQ(library_.Calls().size(), callsBefore + (c.reachesLibrary ? 1 : 0)) << c.command;
        EXPECT_EQ(core_.GetPage(), "P") << c.command;
    }
}

// Holding the core depends on the command and not on its result: the start is answered with an
// error here and P still becomes primary.
TEST_F(AppCoreTest, AStartOrCancelTakesAFreeCoreWhateverTheLibraryAnswers) {
    library_.Answer(kStart, {{"korvex_result", "err_unknown"}});
    for (const std::string& command : {std::string(kStart), std::string(kCancel)}) {
        // Frees the core first, or the cancel would find P still holding it from the start and
        // prove nothing.
        core_.SetPage("");
        core_.MethodCall("P", request(command));
        EXPECT_EQ(core_.GetPage(), "P") << command;
    }
    // A check leaves a free core free.
    core_.SetPage("");
    core_.MethodCall("P", request(kCheck));
    EXPECT_EQ(core_.GetPage(), "");

    // The primary page's own requests go to the library.
    makePrimary("P");
    core_.MethodCall("P", request(kStart));
    core_.MethodCall("P", request(kCancel));
    EXPECT_EQ(core_.GetPage(), "P");
    EXPECT_EQ(library_.Calls().back(), (GlueCall{kCancel, {}}));
    // One row for the start and one for the cancel. Had the host answered the cancel itself, its
    // extra callback row would make three.
    EXPECT_EQ(takeRows().size(), 2u);
}

// The page is looked up for each event in turn. Both progress events and the busy event go to P;
// the busy event then frees the core, so the error after it is written with an empty page.
TEST_F(AppCoreTest, ProgressKeepsTheHoldAndAnyOtherEventFreesIt) {
    makePrimary("P");
    reportEvents({{kProgress, {{"pr_percent", "10"}}},
                  {kProgress, {{"pr_percent", "20"}}},
                  {"korvex_ev_detect_device_busy", {}},
                  {"korvex_ev_unknown_error", {{"device_result_code", "0"}}}});

    EXPECT_THAT(
        takeRows(),
        ElementsAre(Row{"P", "callback", {{"event", kProgress}, {"pr_percent", "10"}}},
                    Row{"P", "callback", {{"event", kProgress}, {"pr_percent", "20"}}},
                    Row{"P", "callback", {{"event", "korvex_ev_detect_device_busy"}}},
                    Row{"",
                        "callback",
                        {{"event", "korvex_ev_unknown_error"}, {"device_result_code", "0"}}}));
    EXPECT_EQ(core_.GetPage(), "");
}

TEST_F(AppCoreTest, BadRequestsWriteNothingAndReachNoOne) {
    // These fail in different ways: text that is not JSON, a value that is not an object, a cmd
    // that is missing, empty or not a string, a param of the wrong shape, text after the object,
    // and a byte that is not valid UTF-8.
    const std::string texts[] = {
        "not json",
        "",
        R"(["korvex_request_sequence_start"])",
        R"({"cmd": 5})",
        R"({"param": {}})",
        R"({"cmd": ""})",
        R"({"cmd": "korvex_request_sequence_start", "param": ["a"]})",
        R"({"cmd": "korvex_request_sequence_start", "param": {"trigger_url": 5}})",
        R"({"cmd": "korvex_request_sequence_start"} trailing)",
        "{\"cmd\": \"korvex_request_sequence_start\", \"param\": {\"trigger_url\": \"\xff\"}}",
    };
    for (const std::string& text : texts) {
        core_.MethodCall("P", text);
    }
    // Several of the texts name the start command, yet none of them may take the core.
    EXPECT_THAT(library_.Calls(), IsEmpty());
    EXPECT_THAT(takeRows(), IsEmpty());
    EXPECT_EQ(core_.GetPage(), "");

    // A missing param is no error, unlike one of the wrong type: it reaches the library as an
    // empty map. This also shows that the core still works after the bad requests.
    core_.MethodCall("P", R"({"cmd": "korvex_request_sequence_cancel"})");
    EXPECT_THAT(library_.Calls(), ElementsAre(GlueCall{kCancel, {}}));
}

TEST_F(AppCoreTest, QuotesAndApostrophesRoundTrip) {
    // Both kinds of quotes, backslashes and a line break, in a key as well as in values, have to
    // survive the JSON text and the database unchanged.
    const StringMap params = {{"trigger_url", "https://portal/t?a='1'&b=\"2\""},
                              {"it's \"key\"", "\\ back\\slash \n new line"}};
    library_.Answer(kEnvironment, withMember(params, "korvex_result", "success"));
    // The page is stored as plain data too, so its apostrophe must not end an SQL text.
    core_.MethodCall("'; DROP TABLE VexaDownloaderData; --", request(kEnvironment, params));

    EXPECT_THAT(library_.Calls(), ElementsAre(GlueCall{kEnvironment, params}));
    EXPECT_THAT(takeRows(), ElementsAre(Row{"'; DROP TABLE VexaDownloaderData; --", "return",
                                            withMember(withMember(params, "cmd", kEnvironment),
                                                       "korvex_result", "success")}));
}

TEST_F(AppCoreTest, InvalidUtf8FromTheCameraIsReplacedInsteadOfLosingTheRow) {
    makePrimary("P");
    // The first two bytes after "caf" are a valid character and stay. The lone \xff and the
    // cut-off sequence \xe2\x82 each become one replacement character, U+FFFD, which is
    // \xef\xbf\xbd in UTF-8.
    reportEvents({{kProgress, {{"pr_text", "caf\xc3\xa9 \xff broken \xe2\x82"}}}});
    EXPECT_THAT(takeRows(),
                ElementsAre(Row{"P",
                                "callback",
                                {{"event", kProgress},
                                 {"pr_text", "caf\xc3\xa9 \xef\xbf\xbd broken \xef\xbf\xbd"}}}));
}

// The core adds cmd to answers and event to callbacks, but only where the map has no member of
// that name. The event's row has no page because an environment request does not take the core.
TEST_F(AppCoreTest, AMemberOfTheMapWinsOverTheNameItIsWrittenWith) {
    library_.Answer(kEnvironment, {{"korvex_result", "success"}, {"cmd", "from map"}});
    core_.MethodCall("P", request(kEnvironment));
    reportEvents({{"korvex_ev_complete_download", {{"event", "from map"}}}});
    EXPECT_THAT(takeRows(),
                ElementsAre(Row{"P", "return", {{"cmd", "from map"}, {"korvex_result", "success"}}},
                            Row{"", "callback", {{"event", "from map"}}}));
}

// SetUp has already made the glue, so the second CreateGlue must do nothing, and neither must the
// second ReleaseGlue.
TEST_F(AppCoreTest, TheGlueIsMadeOnceAndReleasedBeforeTheLibraryIsFinalized) {
    core_.CreateGlue();
    core_.ReleaseGlue();
    core_.ReleaseGlue();
    EXPECT_THAT(library_.Lifecycle(), ElementsAre("create", "delete", "finalize"));
}

TEST_F(AppCoreTest, EventsQueuedForAGoneCoreAreDropped) {
    auto core = std::make_unique<AppCore>(loop_, library_, network_, results_);
    core->CreateGlue();
    library_.Callbacks()->NotifyEvent("korvex_ev_complete_download", {}, 0);
    // The event is queued while the core lives and handled after it is gone, so the queued work
    // must not touch the destroyed core.
    core.reset();
    loop_.Context().poll();
    EXPECT_THAT(takeRows(), IsEmpty());
}

TEST_F(AppCoreTest, NetworkRequestsGoToTheNetworkServices) {
    // Both outputs start with other values, so the check shows that they were really cleared.
    std::string proxyHost = "left over";
    unsigned int proxyPort = 8080;
    library_.Callbacks()->ResolveHttpProxy("portal.example", 443, proxyHost, proxyPort);
    EXPECT_EQ(proxyHost, "");
    EXPECT_EQ(proxyPort, 0u);

    std::vector<unsigned char> data = {1, 2, 3};
    EXPECT_FALSE(library_.Callbacks()->GetHttpData("https://portal.example/task", data));
    EXPECT_THAT(data, IsEmpty());
}

TEST_F(AppCoreTest, WithoutAContainerNothingIsWrittenAndNothingBreaks) {
    // A database without a path stands for a missing container; the page must still come to hold
    // the core.
    AppCore core(loop_, library_, network_, ResultDatabase(std::nullopt));
    core.CreateGlue();
    core.MethodCall("P", request(kStart));
    EXPECT_EQ(core.GetPage(), "P");
    EXPECT_THAT(takeRows(), IsEmpty());
}

TEST(IAppCoreTest, StartsTheLibraryAtOnceAndReleasesItWhenDeleted) {
    ScratchFolder folder;
    Application::MainLoop loop;
    FakeGlueLibrary library;
    OfflineNetworkServices network;
    {
        // The constructor makes the glue without a CreateGlue call. The inner block ends the
        // object's life, so that the release can be checked while the library still exists.
        IAppCore appCore(loop, library, network, ResultDatabase(folder / "korvex.db"));
        EXPECT_THAT(library.Lifecycle(), ElementsAre("create"));
        appCore.MethodCall("P", request(kCancel));
        EXPECT_EQ(appCore.GetPage(), "P");
        EXPECT_THAT(library.Calls(), ElementsAre(GlueCall{kCancel, {}}));
    }
    EXPECT_THAT(library.Lifecycle(), ElementsAre("create", "delete", "finalize"));
}

} // namespace
