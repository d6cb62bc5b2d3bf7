#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement; values are only ever bound, never spliced into the SQL.
class SqliteStatement {
public:
    enum class Step {
        Row,
        Done,
        Failed
    };

    explicit SqliteStatement(sqlite3_stmt* statement);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Positions count from 1, as in the SQL's parameters.
    bool Bind(int position, const std::string& text);
    bool Bind(int position, std::int64_t number);
    Step Next();
    // Columns count from 0; NULL reads as nothing.
    std::int64_t Integer(int column) const;
    std::optional<std::string> Text(int column) const;

private:
    sqlite3_stmt* statement_;
};

// One connection, with the busy time-out set so that the other process's lock is waited
// for instead of failing the access at once.
class SqliteConnection {
public:
    enum class Create {
        IfMissing,
        Never
    };

    // Nothing when the file cannot be opened (or is missing and must not be made).
    static std::unique_ptr<SqliteConnection> Open(const std::string& path, Create create,
                                                  std::chrono::milliseconds busyTimeout);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    std::unique_ptr<SqliteStatement> Prepare(const char* sql);
    // Runs a statement without parameters to its end.
    bool Execute(const char* sql);

private:
    explicit SqliteConnection(sqlite3* handle);
    sqlite3* handle_;
};
