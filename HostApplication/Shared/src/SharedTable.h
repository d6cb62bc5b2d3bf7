#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TakenRows.h"

// The SQL of one shared table; the columns after id are texts, read by position.
struct SharedTableFormat {
    const char* create;
    const char* insert;
    const char* select;
};

// Inserts one row, making the file and the table when missing.
bool InsertSharedRow(const std::optional<std::string>& path, std::chrono::milliseconds busyTimeout,
                     const SharedTableFormat& format, const std::vector<std::string>& values);

// Reads every row inside a write transaction, giving each row's id and text columns to
// onRow; the transaction deletes them at its commit. Nothing when the reading failed after
// rows were given: they must not be handed on.
std::optional<RowTransaction> TakeSharedRows(
    const std::optional<std::string>& path, std::chrono::milliseconds busyTimeout,
    const SharedTableFormat& format, int textColumns,
    const std::function<void(std::int64_t, const std::vector<std::optional<std::string>>&)>& onRow);

// Removes the database file and a journal left beside it; true when the file is gone.
bool RemoveSharedFile(const std::optional<std::string>& path);
