/*
 * Checks both shared databases on real files in a scratch folder: texts come back unchanged and in
 * order, a committed take empties the table, and a take that cannot commit leaves its rows.
 * RawDatabase works on the same files through connections of its own, to plant rows that Insert
 * cannot write, to see what is left and to hold locks as the other process would.
 */
#include "SharedDatabases.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/RawDatabase.h"
#include "support/ScratchFolder.h"

// The operators and PrintTo functions stand in the row types' own namespace, where GoogleTest's
// matchers find them by argument-dependent lookup.
bool operator==(const CommandRow& left, const CommandRow& right) {
    return left.id == right.id && left.page == right.page && left.request == right.request;
}
void PrintTo(const CommandRow& row, std::ostream* out) {
    *out << row.id << " " << row.page << " " << row.request;
}
bool operator==(const ResultRow& left, const ResultRow& right) {
    return left.id == right.id && left.page == right.page && left.process == right.process &&
           left.param == right.param;
}
void PrintTo(const ResultRow& row, std::ostream* out) {
    *out << row.id << " " << row.page << " " << row.process << " " << row.param;
}

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What a take hands on: its rows once it has committed, none when it did not.
template <typename Row>
std::vector<Row> handedOn(TakenRows<Row> taken) {
    // Commit closes the connection whatever it answers, so the file is free for the test's next
    // access. The rows are in memory by then and outlive it.
    return taken.Commit() ? taken.Rows() : std::vector<Row>();
}

class SharedDatabasesTest : public ::testing::Test {
protected:
    // Comes first because members are initialized in order of declaration and both paths are built
    // from it.
    ScratchFolder folder_;
    const std::string commandPath_ = folder_ / "korvexex.db";
    const std::string resultPath_ = folder_ / "korvex.db";
    CommandDatabase commands_{commandPath_};
    ResultDatabase results_{resultPath_};
};

TEST_F(SharedDatabasesTest, TextsComeBackUnchanged) {
    // The texts cover both kinds of quotes, SQL that would close a quoted value, an empty text,
    // bytes outside ASCII and a zero byte in the middle. The last one needs its length of 10, or
    // the string would end after "nul".
    const std::string texts[] = {
        R"({"cmd": "korvex_request_sequence_start", "param": {"trigger_url": "it's \"q\""}})",
        "'); DROP TABLE VexaDownloaderData; --",
        "",
        "caf\xc3\xa9 \xe2\x9c\x93",
        std::string("nul\0inside", 10),
    };
    for (const std::string& text : texts) {
        // The page column holds text, so this long signed number must come back digit for digit.
        ASSERT_TRUE(commands_.Insert("-9223372036854775808", text));
        ASSERT_TRUE(results_.Insert(text, "callback", text));
    }
    const std::vector<CommandRow> commandRows = handedOn(commands_.Take());
    const std::vector<ResultRow> resultRows = handedOn(results_.Take());
    // Asserted before the loop, which uses the positions in texts to index both vectors.
    ASSERT_EQ(commandRows.size(), std::size(texts));
    ASSERT_EQ(resultRows.size(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(commandRows[i].page, "-9223372036854775808");
        EXPECT_EQ(commandRows[i].request, texts[i]);
        EXPECT_EQ(resultRows[i].page, texts[i]);
        EXPECT_EQ(resultRows[i].param, texts[i]);
    }
}

TEST_F(SharedDatabasesTest, TakesEveryRowInOrderAndDeletesThemAtOnce) {
    // The cells are SQL literals, so texts carry their own quotes and NULL can be written as well.
    MakeCommandTable(commandPath_,
                     {{"4", "'p'", "'four'"}, {"5", "'p'", "'five'"}, {"6", "'q'", "'six'"}});
    TakenRows<CommandRow> taken = commands_.Take();
    EXPECT_THAT(taken.Rows(), ElementsAre(CommandRow{4, "p", "four"}, CommandRow{5, "p", "five"},
                                          CommandRow{6, "q", "six"}));
    ASSERT_TRUE(taken.Commit());
    // Read through another connection, which sees the table empty only if the delete was really
    // committed.
    EXPECT_THAT(RawDatabase(commandPath_).Ids(), IsEmpty());
}

TEST_F(SharedDatabasesTest, IdentifiersBeyond32BitsAreReadAndDeletedWhole) {
    // 4294967301 is 2^32 + 5. Cut to 32 bits it would read as 5, the highest id would stay
    // 2147483647, and the delete would leave the second row behind.
    MakeCommandTable(commandPath_, {{"2147483647", "'p'", "'a'"}, {"4294967301", "'p'", "'b'"}});
    EXPECT_THAT(handedOn(commands_.Take()),
                ElementsAre(CommandRow{2147483647, "p", "a"}, CommandRow{4294967301, "p", "b"}));
    EXPECT_THAT(RawDatabase(commandPath_).Ids(), IsEmpty());
}

TEST_F(SharedDatabasesTest, RowsWithNullTextsAreSkippedButDeleted) {
    // Row 9 is skipped and has the highest id. If only kept rows counted, the delete would stop at
    // 3 and leave it in the file.
    MakeCommandTable(commandPath_, {{"1", "NULL", "'no page'"},
                                    {"2", "'p'", "NULL"},
                                    {"3", "'p'", "'kept'"},
                                    {"9", "NULL", "NULL"}});
    EXPECT_THAT(handedOn(commands_.Take()), ElementsAre(CommandRow{3, "p", "kept"}));
    EXPECT_THAT(RawDatabase(commandPath_).Ids(), IsEmpty());

    // This insert makes the table and gets id 1, so the raw rows below get 2, 3 and 4; row 3 has
    // no process and row 4 no param.
    ASSERT_TRUE(results_.Insert("p", "return", "r"));
    RawDatabase raw(resultPath_);
    raw.Execute("INSERT INTO VexaDownloaderData(page, process, param) VALUES(NULL, 'callback', "
                "'e'), ('p', NULL, 'x'), ('p', 'callback', NULL)");
    EXPECT_THAT(handedOn(results_.Take()),
                ElementsAre(ResultRow{1, "p", "return", "r"}, ResultRow{2, "", "callback", "e"}));
    EXPECT_THAT(raw.Ids(), IsEmpty());
}

TEST_F(SharedDatabasesTest, NothingToTakeCreatesNothing) {
    EXPECT_THAT(handedOn(commands_.Take()), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(commandPath_));

    // SQLite opens an empty file as a database without tables, so this take gets its lock and
    // stops only at preparing the select.
    std::ofstream(resultPath_).close();
    EXPECT_THAT(handedOn(results_.Take()), IsEmpty()) << "a file without the table";

    const CommandDatabase nowhere(std::nullopt);
    EXPECT_FALSE(nowhere.Insert("p", "r"));
    EXPECT_THAT(handedOn(nowhere.Take()), IsEmpty());
    EXPECT_FALSE(nowhere.Remove());
}

// The inserting connection calls this when it meets the take's lock, so the test knows the
// insert is waiting inside the take.
int signalWaiting(void* context, int attempts) {
    // SQLite passes 0 on the first call for a lock; a promise takes a value only once.
    if (attempts == 0) {
        static_cast<std::promise<void>*>(context)->set_value();
    }
    usleep(1000);
    // Nonzero tells SQLite to try again. With a pause of 1 ms each, 10000 tries leave the take at
    // least 10 seconds to commit.
    return attempts < 10000;
}

TEST_F(SharedDatabasesTest, ARowWrittenWhileATakeIsOpenSurvivesForTheNextTake) {
    MakeCommandTable(commandPath_, {{"1", "'p'", "'first'"}});
    // The write lock is held from here until Commit, so the writer thread below is bound to meet
    // it.
    TakenRows<CommandRow> taken = commands_.Take();
    ASSERT_EQ(taken.Rows().size(), 1u);

    std::promise<void> waiting;
    std::future<void> insertWaits = waiting.get_future();
    std::thread writer([&] {
        RawDatabase raw(commandPath_);
        raw.OnBusy(signalWaiting, &waiting);
        raw.Execute("INSERT INTO VexaDownloaderData(page, param) VALUES('p', 'second')");
    });
    // Committing before this signal could let the insert run after the take, and the test would
    // not show the overlap.
    ASSERT_EQ(insertWaits.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(taken.Commit());
    writer.join();

    // Id 2 lies above 1, the highest id the first take read, so its delete could not reach this
    // row.
    EXPECT_THAT(handedOn(commands_.Take()), ElementsAre(CommandRow{2, "p", "second"}));
}

TEST_F(SharedDatabasesTest, ADeleteThatCannotFinishHandsNothingOnAndKeepsTheRows) {
    MakeCommandTable(commandPath_, {{"1", "'p'", "'a'"}, {"2", "'p'", "'b'"}});
    // The short time-out spares the test the default wait of five seconds for a commit that is
    // bound to fail.
    const CommandDatabase impatient(commandPath_, 50ms);
    {
        // An open read keeps the file from being written back.
        RawDatabase reader(commandPath_);
        // BEGIN alone locks nothing; the read in Ids takes the shared lock, which then lasts until
        // the COMMIT. The take can still get its write lock beside it, and only its commit needs
        // the file to itself.
        reader.Execute("BEGIN");
        reader.Ids();
        TakenRows<CommandRow> taken = impatient.Take();
        EXPECT_EQ(taken.Rows().size(), 2u);
        EXPECT_FALSE(taken.Commit());
        reader.Execute("COMMIT");
    }
    // The failed commit rolled its delete back, so both rows return with their old ids.
    EXPECT_THAT(handedOn(commands_.Take()),
                ElementsAre(CommandRow{1, "p", "a"}, CommandRow{2, "p", "b"}));
}

TEST_F(SharedDatabasesTest, AWriteWaitsForTheOtherSidesLockBeforeItFails) {
    ASSERT_TRUE(commands_.Insert("p", "before"));
    RawDatabase holder(commandPath_);
    holder.Execute("BEGIN IMMEDIATE");

    // Without a busy time-out the write would give up at once.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(CommandDatabase(commandPath_, 200ms).Insert("p", "refused"));
    // Only the lower bound is checked, since a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);

    holder.Execute("COMMIT");
    EXPECT_TRUE(commands_.Insert("p", "after"));
    // The refused text is missing and the ids follow each other, so the failed insert left nothing
    // behind.
    EXPECT_THAT(handedOn(commands_.Take()),
                ElementsAre(CommandRow{1, "p", "before"}, CommandRow{2, "p", "after"}));
}

TEST_F(SharedDatabasesTest, RemoveDeletesTheFileAndItsJournal) {
    ASSERT_TRUE(results_.Insert("p", "return", "r"));
    // Written after Insert has closed its connection, so SQLite never reads this content; Remove
    // goes by file names alone.
    std::ofstream(resultPath_ + "-journal") << "left over";
    EXPECT_TRUE(results_.Remove());
    EXPECT_FALSE(std::filesystem::exists(resultPath_));
    EXPECT_FALSE(std::filesystem::exists(resultPath_ + "-journal"));
    EXPECT_TRUE(results_.Remove()) << "a missing file is removed already";
}

} // namespace
