/*
 * Checks how request rows travel from a database file, through a poll, to a handler run by the
 * main loop. The fixture builds a poller whose handler records the request and the number of rows
 * left in the file at that moment. CheckDatabase takes the rows and queues them; polling the
 * loop's context then runs the handler, so a test needs both steps to see a request arrive.
 */
#include "CommandPoller.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RawDatabase.h"
#include "ScratchFolder.h"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Dispatched = std::pair<std::string, std::string>;

class CommandPollerTest : public ::testing::Test {
protected:
    // The handler writes to this fixture's members, so the poller is kept as a local of the test
    // and ends before them.
    CommandPoller pollerWith(CommandDatabase database) {
        return CommandPoller(loop_, std::move(database),
                             [this](const std::string& page, const std::string& request) {
                                 // The rows must be gone from the file before any is handed on.
                                 remainingAtDispatch_.push_back(RawDatabase(path_).Ids().size());
                                 dispatched_.emplace_back(page, request);
                             });
    }

    ScratchFolder folder_;
    const std::string path_ = folder_ / "korvexex.db";
    Application::MainLoop loop_;
    std::vector<Dispatched> dispatched_;
    std::vector<std::size_t> remainingAtDispatch_;
};

TEST_F(CommandPollerTest, WaitingRequestsAreQueuedInRowOrderAfterTheirDeletion) {
    MakeCommandTable(path_,
                     {{"4", "'P'", "'four'"}, {"5", "'Q'", "'five'"}, {"6", "'P'", "'six'"}});
    CommandPoller poller = pollerWith(CommandDatabase(path_));
    poller.CheckDatabase();
    EXPECT_THAT(dispatched_, IsEmpty()) << "requests run after the poll, on the main loop";

    loop_.Context().poll();
    EXPECT_THAT(dispatched_, ElementsAre(Dispatched{"P", "four"}, Dispatched{"Q", "five"},
                                         Dispatched{"P", "six"}));
    // All three rows went in one deletion before the first handler ran; deleting row by row would
    // have recorded 2, 1, 0.
    EXPECT_THAT(remainingAtDispatch_, ElementsAre(0u, 0u, 0u));

    poller.CheckDatabase();
    loop_.Context().poll();
    EXPECT_EQ(dispatched_.size(), 3u) << "nothing is handed on twice";
}

TEST_F(CommandPollerTest, APollWithoutTheFileDoesNotMakeIt) {
    CommandPoller poller = pollerWith(CommandDatabase(path_));
    poller.CheckDatabase();
    loop_.Context().poll();
    EXPECT_THAT(dispatched_, IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(CommandPollerTest, RequestsWhoseDeletionFailedWaitForTheNextPoll) {
    MakeCommandTable(path_, {{"1", "'P'", "'one'"}});
    CommandPoller poller = pollerWith(CommandDatabase(path_, 50ms));
    {
        RawDatabase reader(path_);
        reader.Execute("BEGIN");
        // BEGIN alone need not lock anything; reading rows inside the open transaction is what
        // holds the file against the poller's deletion.
        reader.Ids();
        poller.CheckDatabase();
        loop_.Context().poll();
        EXPECT_THAT(dispatched_, IsEmpty());
        reader.Execute("COMMIT");
    }
    // The failed poll left the row in the file, so this one finds it and hands it on once.
    poller.CheckDatabase();
    loop_.Context().poll();
    EXPECT_THAT(dispatched_, ElementsAre(Dispatched{"P", "one"}));
}

} // namespace
