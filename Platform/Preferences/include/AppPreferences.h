#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Preferences {

// Thrown when a stored array holds something other than a text.
class ValueKindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stored values of one application identifier, shared with every process of the user:
// one JSON object in $XDG_CONFIG_HOME/<identifier>.json (default ~/.config). Every read
// looks at the file and every write replaces it at once, so values written elsewhere are
// seen at the next read and nothing waits to be synchronised. Keys are plain names ("a/b"
// is one key); a value of another JSON kind than the one asked for counts as missing.
class AppPreferences {
public:
    // An empty identifier names the running application (its executable's name). An
    // identifier holding "/" or beginning with "." is refused: the store is not valid.
    explicit AppPreferences(const std::string& identifier);

    bool IsValid() const;
    // Empty for a refused identifier.
    const std::string& FilePath() const;

    // Whether any value is stored under the key.
    bool Contains(const std::string& key) const;
    std::optional<bool> GetBoolean(const std::string& key) const;
    // Only whole numbers that fit in 32 bits.
    std::optional<std::int32_t> GetInteger(const std::string& key) const;
    std::optional<std::string> GetString(const std::string& key) const;
    // Nothing when no array is stored; ValueKindError when the array holds anything but texts.
    std::optional<std::vector<std::string>> GetStringArray(const std::string& key) const;

    // Each returns false, storing nothing, when the store is not valid, the file holds no
    // readable JSON object (it is left as it is), or the file could not be written.
    bool SetBoolean(const std::string& key, bool value);
    bool SetInteger(const std::string& key, std::int32_t value);
    bool SetString(const std::string& key, const std::string& value);
    bool SetStringArray(const std::string& key, const std::vector<std::string>& value);

private:
    std::string path_;
};

} // namespace Preferences
