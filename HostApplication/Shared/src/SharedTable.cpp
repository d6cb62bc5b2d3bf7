/*
 * Runs inserts and takes for both databases, each on a connection opened for that one access. An
 * insert makes sure of the table, binds its values and steps once, and the connection closes on
 * return. A take locks the file, feeds the rows to a callback and moves the still open connection
 * into the returned RowTransaction, so the lock outlasts the call.
 */
#include "SharedTable.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "SqliteConnection.h"

bool InsertSharedRow(const std::optional<std::string>& path, std::chrono::milliseconds busyTimeout,
                     const SharedTableFormat& format, const std::vector<std::string>& values) {
    if (!path) {
        return false;
    }
    const std::unique_ptr<SqliteConnection> connection =
        SqliteConnection::Open(*path, SqliteConnection::Create::IfMissing, busyTimeout);
    // Runs before each insert, so the create statement must also succeed on an existing table.
    if (connection == nullptr || !connection->Execute(format.create)) {
        return false;
    }
    const std::unique_ptr<SqliteStatement> insert = connection->Prepare(format.insert);
    if (insert == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Parameters count from 1 and the vector from 0: values[0] goes to parameter 1.
        if (!insert->Bind(static_cast<int>(i + 1), values[i])) {
            return false;
        }
    }
    // No transaction was begun, so SQLite commits the row by itself as the step ends.
    return insert->Next() == SqliteStatement::Step::Done;
}

std::optional<RowTransaction> TakeSharedRows(
    const std::optional<std::string>& path, std::chrono::milliseconds busyTimeout,
    const SharedTableFormat& format, int textColumns,
    const std::function<void(std::int64_t, const std::vector<std::optional<std::string>>&)>&
        onRow) {
    if (!path) {
        return RowTransaction();
    }
    std::unique_ptr<SqliteConnection> connection =
        SqliteConnection::Open(*path, SqliteConnection::Create::Never, busyTimeout);
    // Taking the write lock before reading keeps the other side from writing between the
    // read and the delete.
    if (connection == nullptr || !connection->Execute("BEGIN IMMEDIATE")) {
        return RowTransaction();
    }
    // Ids 4, 5 and 6 leave 6 here; 0 tells Commit that there is nothing to delete.
    std::int64_t highestId = 0;
    {
        // The inner scope finalizes the select before the connection is handed on, so no read is
        // pending when the transaction ends.
        const std::unique_ptr<SqliteStatement> select = connection->Prepare(format.select);
        if (select == nullptr) {
            // No table yet: nothing was ever written.
            return RowTransaction(std::move(connection), 0);
        }
        // Reused for each row, so onRow must copy what it wants to keep.
        std::vector<std::optional<std::string>> texts(static_cast<std::size_t>(textColumns));
        SqliteStatement::Step step = select->Next();
        for (; step == SqliteStatement::Step::Row; step = select->Next()) {
            const std::int64_t id = select->Integer(0);
            for (int column = 0; column < textColumns; ++column) {
                texts[static_cast<std::size_t>(column)] = select->Text(column + 1);
            }
            highestId = std::max(highestId, id);
            onRow(id, texts);
        }
        if (step != SqliteStatement::Step::Done) {
            // The connection closes here without a commit, so SQLite rolls back and the rows stay
            // in the file.
            return std::nullopt;
        }
    }
    return RowTransaction(std::move(connection), highestId);
}

bool RemoveSharedFile(const std::optional<std::string>& path) {
    if (!path) {
        return false;
    }
    // A journal that outlived its database could be applied to a new file of the same name. The
    // result is ignored, as there may be no journal.
    unlink((*path + "-journal").c_str());
    return unlink(path->c_str()) == 0 || errno == ENOENT;
}
