#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TakenRows.h"

// A request of a page, as the extension stored it.
struct CommandRow {
    std::int64_t id;
    std::string page;
    std::string request;
};

// A result ("return") or an event ("callback") for the page identified by page (empty for an
// event that came while no page held the core).
struct ResultRow {
    std::int64_t id;
    std::string page;
    std::string process;
    std::string param;
};

// How long an access waits for the other process's lock on the file before it gives up.
constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

// One of the two database files shared by the host and the extension. Every access opens
// the file, waits up to the busy time-out for the other process's lock, and closes it
// again. A missing path (no container) makes every access do nothing and fail.
class SharedDatabaseFile {
public:
    const std::optional<std::string>& Path() const { return path_; }
    // Removes the file; true when it is gone.
    bool Remove() const;

protected:
    SharedDatabaseFile(std::optional<std::string> path, std::chrono::milliseconds busyTimeout);

    std::optional<std::string> path_;
    std::chrono::milliseconds busyTimeout_;
};

class CommandDatabase : public SharedDatabaseFile {
public:
    explicit CommandDatabase(std::optional<std::string> path,
                             std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout);
    // The file in the shared container.
    static CommandDatabase InContainer();

    // One request; the file and its table are made when missing. False when it was not
    // stored.
    bool Insert(const std::string& page, const std::string& request) const;
    // Every waiting request in row order, read under the file's write lock; never creates
    // the file. Rows whose page or request is NULL are left out but deleted with the others.
    TakenRows<CommandRow> Take() const;
};

class ResultDatabase : public SharedDatabaseFile {
public:
    explicit ResultDatabase(std::optional<std::string> path,
                            std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout);
    static ResultDatabase InContainer();

    bool Insert(const std::string& page, const std::string& process,
                const std::string& param) const;
    // As CommandDatabase::Take; rows whose process or param is NULL are left out, a NULL
    // page reads as empty.
    TakenRows<ResultRow> Take() const;
};
