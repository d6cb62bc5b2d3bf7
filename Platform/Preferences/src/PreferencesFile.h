#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Preferences {

// The JSON object stored in the file; nothing when the file is missing, unreadable or
// holds anything but one JSON object.
std::optional<nlohmann::json> ReadPreferencesFile(const std::string& path);

// Stores one value under the key: takes the file's lock, reads the current object, writes
// the changed object to a temporary file beside it and renames that over the file, so a
// reader sees either the old or the new file. False, with the file unchanged, when the
// lock is not granted within a second, the file exists but holds no JSON object (its
// contents are kept), or writing fails.
bool UpdatePreferencesFile(const std::string& path, const std::string& key,
                           const nlohmann::json& value);

} // namespace Preferences
