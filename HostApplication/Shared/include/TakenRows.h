#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class SqliteConnection;

// The open write transaction of a Take: nobody else can write the file until it commits
// or is dropped.
class RowTransaction {
public:
    RowTransaction();
    RowTransaction(std::unique_ptr<SqliteConnection> connection, std::int64_t highestId);
    RowTransaction(RowTransaction&&) noexcept;
    RowTransaction& operator=(RowTransaction&&) noexcept;
    // Rolls back when not committed: the rows stay for the next Take.
    ~RowTransaction();

    // Deletes every row read (up to the highest identifier read, so rows written later
    // survive) and commits. Also true when there was nothing to delete.
    bool Commit();

private:
    std::unique_ptr<SqliteConnection> connection_;
    std::int64_t highestId_ = 0;
};

// Rows read from a shared database. They may be handed on only once Commit has answered
// true; on false they are still in the file and the next Take reads them again, so no row
// is handed on twice and none is lost.
template <typename Row>
class TakenRows {
public:
    TakenRows() = default;
    TakenRows(std::vector<Row> rows, RowTransaction transaction)
        : rows_(std::move(rows)), transaction_(std::move(transaction)) {}

    const std::vector<Row>& Rows() const { return rows_; }
    bool Commit() { return transaction_.Commit(); }

private:
    std::vector<Row> rows_;
    RowTransaction transaction_;
};
