/*
 * Runs the application core, the command poller and both databases on a scratch folder, with a
 * fake library and an offline network underneath. Requests inserted on one side are polled,
 * answered on the main loop and read back as result rows. The environment variable has to name the
 * folder before the first InContainer call, because the databases get their location from it.
 */
#include <stdlib.h>

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppCore.h"
#include "CommandPoller.h"
#include "ScratchFolder.h"
#include "SharedContainer.h"
#include "support/FakeGlueLibrary.h"
#include "support/OfflineNetworkServices.h"

namespace {

using ::testing::ElementsAre;

// The host's whole road through the shared container: the extension's request rows are
// polled, answered through the glue, and come back as result and event rows.
TEST(HostRoadTest, RequestRowsInTheContainerBecomeResultAndEventRows) {
    ScratchFolder container;
    setenv("KORVEX_GROUP_CONTAINER", container.Path().c_str(), 1);
    Application::MainLoop loop;
    FakeGlueLibrary library;
    OfflineNetworkServices network;
    AppCore core(loop, library, network, ResultDatabase::InContainer());
    core.CreateGlue();
    // The handler holds the core by reference, so the core is declared first and outlives the
    // poller.
    CommandPoller poller(loop, CommandDatabase::InContainer(),
                         [&core](const std::string& page, const std::string& request) {
                             core.MethodCall(page, request);
                         });

    // The extension's side.
    const CommandDatabase commands = CommandDatabase::InContainer();
    ASSERT_TRUE(commands.Insert("P", R"({"cmd": "korvex_request_sequence_start",
                                         "param": {"trigger_url": "https://portal/task"}})"));
    ASSERT_TRUE(commands.Insert("Q", R"({"cmd": "korvex_check_other_instance"})"));

    // The poll only queues the two requests; running the loop's context calls MethodCall for them
    // in row order, which yields the two return rows.
    poller.CheckDatabase();
    loop.Context().poll();
    // The event is raised off the loop's thread. Joining before the next poll ensures that it is
    // already queued when the loop runs.
    std::thread worker(
        [&] { library.Callbacks()->NotifyEvent("korvex_ev_complete_download", {}, 0); });
    worker.join();
    loop.Context().poll();

    std::vector<std::tuple<std::string, std::string, nlohmann::json>> rows;
    TakenRows<ResultRow> taken = ResultDatabase::InContainer().Take();
    ASSERT_TRUE(taken.Commit());
    for (const ResultRow& row : taken.Rows()) {
        // Parsing makes the comparison independent of key order and spacing in the stored text.
        rows.emplace_back(row.page, row.process, nlohmann::json::parse(row.param));
    }
    using Json = nlohmann::json;
    // The event names no page, yet its row goes to P, which started the sequence, and not to Q,
    // whose request came last.
    EXPECT_THAT(rows,
                ElementsAre(std::make_tuple("P", "return",
                                            Json{{"cmd", "korvex_request_sequence_start"},
                                                 {"korvex_result", "success"}}),
                            std::make_tuple("Q", "return",
                                            Json{{"cmd", "korvex_check_other_instance"},
                                                 {"korvex_result", "success"},
                                                 {"check_other_instance_result", "existence"}}),
                            std::make_tuple("P", "callback",
                                            Json{{"event", "korvex_ev_complete_download"}})));
    // The instance check is answered without a recorded library call, so only the sequence start
    // appears here.
    EXPECT_THAT(library.Calls(), ElementsAre(GlueCall{"korvex_request_sequence_start",
                                                      {{"trigger_url", "https://portal/task"}}}));
    EXPECT_EQ(core.GetPage(), "");
    EXPECT_EQ(container.Path() + "/korvex.db", *ResultDatabase::InContainer().Path());
}

} // namespace
