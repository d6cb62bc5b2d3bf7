#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AppDelegate.h"
#include "Notifications.h"
#include "ScratchFolder.h"
#include "SharedContainer.h"
#include "SharedDatabases.h"
#include "support/FakeGlueLibrary.h"
#include "support/OfflineNetworkServices.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 5s;

// A launched host over a fake library in a scratch container. The browser check runs
// often; the idle time is long unless a test shortens it.
class AppDelegateTest : public ::testing::Test {
protected:
    void Launch(std::chrono::milliseconds idle = 1h) {
        HostTimerSettings settings;
        settings.browserCheckInterval = 5ms;
        settings.idleTerminateInterval = idle;
        delegate_ = std::make_unique<AppDelegate>(loop_, library_, network_, container_.Path(),
                                                  settings, [this] { return browserRuns_.load(); });
        delegate_->applicationDidFinishLaunching();
    }

    // Runs the loop until the condition holds, the loop ends, or the limit passes.
    bool RunUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (!condition() && !loop_.IsTerminated() &&
               std::chrono::steady_clock::now() < deadline) {
            loop_.RunFor(5ms);
        }
        return condition();
    }

    // Read without taking them: the rows stay.
    std::size_t ResultRows() {
        return ResultDatabase(container_ / SharedContainer::kResultDatabaseFile)
            .Take()
            .Rows()
            .size();
    }

    // The page sends a start request and comes to hold the core.
    void HoldCore(const std::string& page) {
        ASSERT_TRUE(commands_.Insert(page, R"({"cmd": "korvex_request_sequence_start"})"));
        ASSERT_TRUE(RunUntil([&] { return library_.Calls().size() == 1; }));
    }

    // The library reports an event, as its worker thread would; the core is free after it.
    void FreeCore() {
        std::thread worker(
            [this] { library_.Callbacks()->NotifyEvent("korvex_ev_complete_download", {}, 0); });
        worker.join();
        loop_.RunFor(20ms);
    }

    void Notify(const std::string& name, std::optional<std::string> object) {
        ASSERT_EQ(Notifications::Post(container_.Path(), {name, std::move(object)}), 1u);
    }

    ScratchFolder container_;
    CommandDatabase commands_{container_ / SharedContainer::kCommandDatabaseFile};
    Application::MainLoop loop_;
    FakeGlueLibrary library_;
    OfflineNetworkServices network_;
    std::atomic<bool> browserRuns_{true};
    std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(AppDelegateTest, LaunchRemovesTheOldResultsAndHandlesTheWaitingRequest) {
    ResultDatabase results(container_ / SharedContainer::kResultDatabaseFile);
    ASSERT_TRUE(results.Insert("P", "return", R"({"cmd": "from an earlier run"})"));
    ASSERT_TRUE(commands_.Insert("P", R"({"cmd": "korvex_get_environment_information"})"));

    Launch();
    EXPECT_EQ(ResultRows(), 0u);
    EXPECT_TRUE(library_.Calls().empty()) << "the first poll waits for the first check";

    ASSERT_TRUE(RunUntil([&] { return ResultRows() == 1; }));
    ASSERT_EQ(library_.Calls().size(), 1u);
    EXPECT_EQ(library_.Calls()[0].command, "korvex_get_environment_information");
    EXPECT_FALSE(loop_.IsTerminated());
}

TEST_F(AppDelegateTest, TheBrowserGoneEndsTheHostBeforeAnyMoreRequestsAreHandled) {
    Launch();
    HoldCore("P");
    browserRuns_ = false;
    ASSERT_TRUE(commands_.Insert("P", R"({"cmd": "korvex_get_environment_information"})"));

    ASSERT_TRUE(RunUntil([&] { return loop_.IsTerminated(); }));
    EXPECT_EQ(library_.Calls().size(), 1u);
    EXPECT_EQ(commands_.Take().Rows().size(), 1u) << "the request waits in the file";
}

struct TerminateCase {
    const char* name;
    const char* holder; // empty: no page holds the core
    std::optional<std::string> object;
    bool ends;
};

class CommandTerminateEventTest : public AppDelegateTest,
                                  public ::testing::WithParamInterface<TerminateCase> {};

TEST_P(CommandTerminateEventTest, EndsTheHostOnlyForTheHoldingPageOrWhileNoneHolds) {
    Launch();
    const TerminateCase& test = GetParam();
    if (*test.holder != '\0') {
        HoldCore(test.holder);
    }
    Notify(SharedContainer::kCommandTerminateEvent, test.object);
    // The notification is already waiting on the host's socket: the loop reads it at once.
    loop_.RunFor(200ms);

    EXPECT_EQ(loop_.IsTerminated(), test.ends);
}

INSTANTIATE_TEST_SUITE_P(Pages, CommandTerminateEventTest,
                         ::testing::Values(TerminateCase{"NoHolder", "", "P", true},
                                           TerminateCase{"TheHolder", "P", "P", true},
                                           TerminateCase{"AnotherPage", "Q", "P", false},
                                           TerminateCase{"NoObject", "", std::nullopt, false}),
                         [](const ::testing::TestParamInfo<TerminateCase>& info) {
                             return info.param.name;
                         });

TEST_F(AppDelegateTest, TheIdleTimeEndsTheHostWhileNoPageHoldsTheCore) {
    Launch(50ms);
    EXPECT_TRUE(RunUntil([&] { return loop_.IsTerminated(); }));
}

TEST_F(AppDelegateTest, AnIdleTimeOverWhileAPageHoldsTheCoreWaitsForTheNextDelivery) {
    // The request waits before the launch, so that the first check, long before the idle
    // time is over, hands it on.
    ASSERT_TRUE(commands_.Insert("P", R"({"cmd": "korvex_request_sequence_start"})"));
    Launch(300ms);
    ASSERT_TRUE(RunUntil([&] { return library_.Calls().size() == 1; }));
    loop_.RunFor(500ms);
    ASSERT_FALSE(loop_.IsTerminated());

    // The expired timer is not restarted by the core coming free ...
    FreeCore();
    loop_.RunFor(500ms);
    ASSERT_FALSE(loop_.IsTerminated());

    // ... only by the next delivery of results.
    Notify(SharedContainer::kContainingAppTerminateTimerFire, std::nullopt);
    EXPECT_TRUE(RunUntil([&] { return loop_.IsTerminated(); }));
}

TEST_F(AppDelegateTest, ADeliveryOfResultsStartsTheIdleTimeAgain) {
    Launch(1000ms);
    // Each delivery comes well before the idle time is over, so the host stays.
    for (int delivery = 0; delivery < 4; ++delivery) {
        loop_.RunFor(300ms);
        Notify(SharedContainer::kContainingAppTerminateTimerFire, std::nullopt);
    }
    EXPECT_FALSE(loop_.IsTerminated());
}

} // namespace
