/*
 * Ties the two shared files to their table formats and turns raw text columns into typed rows.
 * Insert passes its values in the order of the format's placeholders. Take collects rows through a
 * callback while TakeSharedRows holds the write transaction, then packs rows and transaction into
 * one TakenRows; the rows leave the file only when the caller commits that object.
 */
#include "SharedDatabases.h"

#include "SharedContainer.h"
#include "SharedTable.h"

namespace {

// The column order of the select fixes the indexes used in Take: after id, page is texts[0] and
// param is texts[1]. AUTOINCREMENT keeps SQLite from giving a deleted row's id to a new one.
const SharedTableFormat kCommandTable = {
    "CREATE TABLE IF NOT EXISTS VexaDownloaderData(id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "page TEXT ,param TEXT)",
    "INSERT INTO VexaDownloaderData(page, param) VALUES(?, ?)",
    "SELECT id, page, param FROM VexaDownloaderData ORDER BY id",
};

// The table has the same name as in the command file, because RowTransaction::Commit deletes by
// that one name in either file.
const SharedTableFormat kResultTable = {
    "CREATE TABLE IF NOT EXISTS VexaDownloaderData(id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "page TEXT, process TEXT, param TEXT)",
    "INSERT INTO VexaDownloaderData(page, process, param) VALUES(?, ?, ?)",
    "SELECT id, page, process, param FROM VexaDownloaderData ORDER BY id",
};

// When the read failed there is no transaction, and the rows gathered before the failure are
// dropped. The caller then gets an empty TakenRows whose Commit answers true, just as for a take
// that found nothing.
template <typename Row>
TakenRows<Row> takenOrNothing(std::vector<Row> rows, std::optional<RowTransaction> transaction) {
    if (!transaction) {
        return TakenRows<Row>();
    }
    return TakenRows<Row>(std::move(rows), std::move(*transaction));
}

} // namespace

SharedDatabaseFile::SharedDatabaseFile(std::optional<std::string> path,
                                       std::chrono::milliseconds busyTimeout)
    : path_(std::move(path)), busyTimeout_(busyTimeout) {}

bool SharedDatabaseFile::Remove() const {
    return RemoveSharedFile(path_);
}

CommandDatabase::CommandDatabase(std::optional<std::string> path,
                                 std::chrono::milliseconds busyTimeout)
    : SharedDatabaseFile(std::move(path), busyTimeout) {}

CommandDatabase CommandDatabase::InContainer() {
    return CommandDatabase(SharedContainer::FilePath(SharedContainer::kCommandDatabaseFile));
}

bool CommandDatabase::Insert(const std::string& page, const std::string& request) const {
    return InsertSharedRow(path_, busyTimeout_, kCommandTable, {page, request});
}

TakenRows<CommandRow> CommandDatabase::Take() const {
    std::vector<CommandRow> rows;
    // The 2 is the number of text columns after id, so texts has exactly the two entries that the
    // callback looks at.
    std::optional<RowTransaction> transaction = TakeSharedRows(
        path_, busyTimeout_, kCommandTable, 2,
        [&rows](std::int64_t id, const std::vector<std::optional<std::string>>& texts) {
            // A row skipped here still raises the highest id inside TakeSharedRows, which is how
            // the commit comes to delete it.
            if (texts[0] && texts[1]) {
                rows.push_back({id, *texts[0], *texts[1]});
            }
        });
    return takenOrNothing(std::move(rows), std::move(transaction));
}

ResultDatabase::ResultDatabase(std::optional<std::string> path,
                               std::chrono::milliseconds busyTimeout)
    : SharedDatabaseFile(std::move(path), busyTimeout) {}

ResultDatabase ResultDatabase::InContainer() {
    return ResultDatabase(SharedContainer::FilePath(SharedContainer::kResultDatabaseFile));
}

bool ResultDatabase::Insert(const std::string& page, const std::string& process,
                            const std::string& param) const {
    return InsertSharedRow(path_, busyTimeout_, kResultTable, {page, process, param});
}

TakenRows<ResultRow> ResultDatabase::Take() const {
    std::vector<ResultRow> rows;
    std::optional<RowTransaction> transaction = TakeSharedRows(
        path_, busyTimeout_, kResultTable, 3,
        [&rows](std::int64_t id, const std::vector<std::optional<std::string>>& texts) {
            if (texts[1] && texts[2]) {
                rows.push_back({id, texts[0].value_or(std::string()), *texts[1], *texts[2]});
            }
        });
    return takenOrNothing(std::move(rows), std::move(transaction));
}
