/*
 * Turns typed gets and sets into lookups and updates of one JSON file, whose path is worked out
 * once at construction. Getters go through storedValue, which parses the whole file again, and
 * then test the JSON kind before converting. Setters go through store, which passes the value on
 * to UpdatePreferencesFile. An empty path marks a refused identifier, and both helpers test for it
 * before touching the disk.
 */
#include "AppPreferences.h"

#include <limits>

#include "PreferencesFile.h"
#include "PreferencesLocation.h"

namespace Preferences {
namespace {

// The stored value under the key, when the store is valid and the file readable.
std::optional<nlohmann::json> storedValue(const std::string& path, const std::string& key) {
    if (path.empty()) {
        return std::nullopt;
    }
    std::optional<nlohmann::json> object = ReadPreferencesFile(path);
    if (!object) {
        return std::nullopt;
    }
    // The lookup takes the key literally at the top level, so "a/b" does not descend into "a".
    const auto found = object->find(key);
    if (found == object->end()) {
        return std::nullopt;
    }
    // The parsed object is local and about to go, so the value is moved out rather than
    // deep-copied.
    return std::move(*found);
}

bool store(const std::string& path, const std::string& key, const nlohmann::json& value) {
    return !path.empty() && UpdatePreferencesFile(path, key, value);
}

} // namespace

AppPreferences::AppPreferences(const std::string& identifier)
    : path_(PreferencesFilePath(identifier)) {}

bool AppPreferences::IsValid() const {
    return !path_.empty();
}

const std::string& AppPreferences::FilePath() const {
    return path_;
}

bool AppPreferences::Contains(const std::string& key) const {
    return storedValue(path_, key).has_value();
}

std::optional<bool> AppPreferences::GetBoolean(const std::string& key) const {
    const std::optional<nlohmann::json> value = storedValue(path_, key);
    // The kind is tested first because get<bool>() throws on any other kind.
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::int32_t> AppPreferences::GetInteger(const std::string& key) const {
    const std::optional<nlohmann::json> value = storedValue(path_, key);
    if (!value) {
        return std::nullopt;
    }
    // The parser keeps non-negative numbers as unsigned, and is_number_integer() is true for those
    // as well, so this test must come first: a huge unsigned value read as int64 could turn
    // negative. 2147483648 fails the limit of 2147483647 here, -7 takes the signed branch, and 1.5
    // matches neither.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            return static_cast<std::int32_t>(number);
        }
    } else if (value->is_number_integer()) {
        const auto number = value->get<std::int64_t>();
        if (number >= std::numeric_limits<std::int32_t>::min() &&
            number <= std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(number);
        }
    }
    return std::nullopt;
}

std::optional<std::string> AppPreferences::GetString(const std::string& key) const {
    const std::optional<nlohmann::json> value = storedValue(path_, key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<std::vector<std::string>>
AppPreferences::GetStringArray(const std::string& key) const {
    const std::optional<nlohmann::json> value = storedValue(path_, key);
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    // An empty stored array gives an empty vector, not nullopt. With ["a", 1] the throw at the
    // second element discards the "a" already gathered.
    std::vector<std::string> texts;
    texts.reserve(value->size());
    for (const nlohmann::json& element : *value) {
        if (!element.is_string()) {
            throw ValueKindError("preference \"" + key +
                                 "\" holds an array element that is not a text");
        }
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

bool AppPreferences::SetBoolean(const std::string& key, bool value) {
    // The argument's C++ type picks the JSON kind in the implicit conversion: a bool is stored as
    // true or false, which GetBoolean accepts, and not as 0 or 1.
    return store(path_, key, value);
}

bool AppPreferences::SetInteger(const std::string& key, std::int32_t value) {
    return store(path_, key, value);
}

bool AppPreferences::SetString(const std::string& key, const std::string& value) {
    return store(path_, key, value);
}

bool AppPreferences::SetStringArray(const std::string& key, const std::vector<std::string>& value) {
    return store(path_, key, value);
}

} // namespace Preferences
