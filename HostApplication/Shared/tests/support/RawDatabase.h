#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A connection of the test's own to a shared database file, for what the classes under
// test never do: rows with chosen identifiers or NULL columns, locks held on purpose.
class RawDatabase {
public:
    explicit RawDatabase(const std::string& path);
    ~RawDatabase();
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // Runs SQL that the test wrote itself; fails the test on an error.
    void Execute(const std::string& sql);
    // The ids left in the table, in order.
    std::vector<std::int64_t> Ids();
    // Calls the function each time this connection meets the other side's lock.
    void OnBusy(int (*handler)(void*, int), void* context);
    sqlite3* Handle() { return handle_; }

private:
    sqlite3* handle_ = nullptr;
};

// Creates the file with the command table and these rows of (id, page, param) SQL literals.
void MakeCommandTable(const std::string& path,
                      const std::vector<std::vector<std::string>>& rowsAsSql);
