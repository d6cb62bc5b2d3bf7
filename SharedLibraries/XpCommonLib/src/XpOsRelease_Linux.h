#pragma once

#include <map>
#include <optional>
#include <string>

// The variables of an os-release file (KEY=value lines; values may be quoted in the shell's
// manner). Comments and lines that are no assignment are skipped.
std::map<std::string, std::string> XpParseOsRelease(const std::string& text);

// The operating system's os-release variables from /etc/os-release, or /usr/lib/os-release
// when the first is missing; nothing when neither can be read.
std::optional<std::map<std::string, std::string>> XpReadOsRelease();
