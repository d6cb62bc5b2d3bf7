#pragma once

#include <optional>
#include <string>

// What the host and the extension share: the group's container with the two databases,
// the host's instance lock and the notifications between them.
namespace SharedContainer {

constexpr char kGroupName[] = "group.com.korvex";
// Requests of the page, written by the extension, taken by the host.
constexpr char kCommandDatabaseFile[] = "korvexex.db";
// Results and events, written by the host, taken by the extension.
constexpr char kResultDatabaseFile[] = "korvex.db";
// Held by the host for its whole life; the extension only looks for a holder.
constexpr char kHostLockFile[] = "VexaDownloader.lock";

// Posted by the extension once it has handed results to a page; no object.
constexpr char kContainingAppTerminateTimerFire[] = "ContainingAppTerminateTimerFire";
// Posted by the extension with the page identifier as object: the host may quit.
constexpr char kCommandTerminateEvent[] = "CommandTerminateEvent";

// The container folder, or nothing when it cannot be located.
std::optional<std::string> Folder();
// A file directly in the container, or nothing when the container cannot be located.
std::optional<std::string> FilePath(const char* name);

} // namespace SharedContainer
