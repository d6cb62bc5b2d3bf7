/*
 * Ends the write transaction opened by a take, either by deleting the rows read and committing or
 * by rolling back. A null connection_ means that the transaction is over or never began, so
 * neither a second Commit nor the destructor touches the file again.
 */
#include "TakenRows.h"

#include "SqliteConnection.h"

RowTransaction::RowTransaction() = default;

RowTransaction::RowTransaction(std::unique_ptr<SqliteConnection> connection, std::int64_t highestId)
    : connection_(std::move(connection)), highestId_(highestId) {}

// Moving leaves the source's connection_ null, so only the new owner ends the transaction.
RowTransaction::RowTransaction(RowTransaction&&) noexcept = default;
RowTransaction& RowTransaction::operator=(RowTransaction&&) noexcept = default;

RowTransaction::~RowTransaction() {
    if (connection_ != nullptr) {
        connection_->Execute("ROLLBACK");
    }
}

bool RowTransaction::Commit() {
    if (connection_ == nullptr) {
        return true;
    }
    bool deleted = true;
    if (highestId_ > 0) {
        const std::unique_ptr<SqliteStatement> remove =
            connection_->Prepare("DELETE FROM VexaDownloaderData WHERE id <= ?");
        deleted = remove != nullptr && remove->Bind(1, highestId_) &&
                  remove->Next() == SqliteStatement::Step::Done;
    }
    if (!deleted || !connection_->Execute("COMMIT")) {
        // A COMMIT refused because of another connection's lock leaves the transaction open, so it
        // is ended here before the connection closes.
        connection_->Execute("ROLLBACK");
        connection_.reset();
        return false;
    }
    connection_.reset();
    return true;
}
