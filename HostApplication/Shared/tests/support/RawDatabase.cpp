/*
 * Wraps one SQLite connection for tests and reports SQLite errors as non-fatal test failures, so a
 * test continues after them. The table helper opens a connection of its own and closes it on
 * return.
 */
#include "RawDatabase.h"

#include <gtest/gtest.h>

RawDatabase::RawDatabase(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &handle_), SQLITE_OK);
}

RawDatabase::~RawDatabase() {
    // Even a failed open usually leaves a handle that must be closed, and closing a null one does
    // nothing.
    sqlite3_close_v2(handle_);
}

void RawDatabase::Execute(const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error != nullptr ? error : "");
    // SQLite allocates the message, so it is freed here; null is allowed.
    sqlite3_free(error);
}

std::vector<std::int64_t> RawDatabase::Ids() {
    std::vector<std::int64_t> ids;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(handle_, "SELECT id FROM VexaDownloaderData ORDER BY id", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    // Any result but a row ends the loop, an error as well as the end of the table.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(statement, 0));
    }
    sqlite3_finalize(statement);
    return ids;
}

void RawDatabase::OnBusy(int (*handler)(void*, int), void* context) {
    // SQLite keeps one busy handler per connection, so this replaces an earlier one; a handler
    // that returns 0 stops the retries.
    sqlite3_busy_handler(handle_, handler, context);
}

void MakeCommandTable(const std::string& path,
                      const std::vector<std::vector<std::string>>& rowsAsSql) {
    RawDatabase database(path);
    database.Execute("CREATE TABLE IF NOT EXISTS VexaDownloaderData(id INTEGER PRIMARY KEY "
                     "AUTOINCREMENT, page TEXT ,param TEXT)");
    for (const std::vector<std::string>& row : rowsAsSql) {
        // The values are pasted in as SQL, so NULL works as it is and text needs its own quotes.
        database.Execute("INSERT INTO VexaDownloaderData(id, page, param) VALUES(" + row.at(0) +
                         ", " + row.at(1) + ", " + row.at(2) + ")");
    }
}
