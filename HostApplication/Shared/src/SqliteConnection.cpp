/*
 * Wraps SQLite's C interface so that destructors release handles and statements, and failures come
 * back as false, null or Step::Failed. Open gives a connection and Prepare a statement on it; the
 * caller binds values, steps with Next and reads columns for as long as Next answers Row. Execute
 * is the short way for SQL that needs no values.
 */
#include "SqliteConnection.h"

#include <sqlite3.h>

#include <climits>

SqliteStatement::SqliteStatement(sqlite3_stmt* statement) : statement_(statement) {}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

bool SqliteStatement::Bind(int position, const std::string& text) {
    // SQLite takes this length as an int, so a longer text is refused rather than cut. Passing the
    // length keeps zero bytes inside the text, and SQLITE_TRANSIENT makes SQLite copy it, so the
    // caller's string need not live until Next.
    return text.size() <= INT_MAX &&
           sqlite3_bind_text(statement_, position, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqliteStatement::Bind(int position, std::int64_t number) {
    return sqlite3_bind_int64(statement_, position, number) == SQLITE_OK;
}

SqliteStatement::Step SqliteStatement::Next() {
    switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    // A lock that is not freed within the busy time-out ends here too.
    default:
        return Step::Failed;
    }
}

std::int64_t SqliteStatement::Integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::optional<std::string> SqliteStatement::Text(int column) const {
    // Asked before the text is read, because reading may convert the value and the type is
    // undefined after that.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    const unsigned char* text = sqlite3_column_text(statement_, column);
    // Read after the text, so that it counts the bytes of the converted form; a zero byte inside
    // does not end the string.
    const int length = sqlite3_column_bytes(statement_, column);
    if (text == nullptr) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::unique_ptr<SqliteConnection> SqliteConnection::Open(const std::string& path, Create create,
                                                         std::chrono::milliseconds busyTimeout) {
    // With SQLITE_OPEN_NOFOLLOW the open fails when the path is a symbolic link.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;
    if (create == Create::IfMissing) {
        flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    // The handle is made even when the open fails and must be closed then as well.
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(handle));
    // SQLite wants an int of milliseconds, so longer time-outs are capped at INT_MAX.
    const auto timeout = busyTimeout.count() > INT_MAX ? INT_MAX : busyTimeout.count();
    if (opened != SQLITE_OK ||
        sqlite3_busy_timeout(handle, static_cast<int>(timeout)) != SQLITE_OK) {
        return nullptr;
    }
    return connection;
}

SqliteConnection::SqliteConnection(sqlite3* handle) : handle_(handle) {}

SqliteConnection::~SqliteConnection() {
    // Accepts a null handle, and puts the real close off while a statement on the connection is
    // still alive.
    sqlite3_close_v2(handle_);
}

std::unique_ptr<SqliteStatement> SqliteConnection::Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle_, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return std::make_unique<SqliteStatement>(statement);
}

bool SqliteConnection::Execute(const char* sql) {
    const std::unique_ptr<SqliteStatement> statement = Prepare(sql);
    if (statement == nullptr) {
        return false;
    }
    SqliteStatement::Step step = statement->Next();
    while (step == SqliteStatement::Step::Row) {
        step = statement->Next();
    }
    return step == SqliteStatement::Step::Done;
}
