/*
 * Turns the text of an os-release file into a map from variable name to value. XpReadOsRelease
 * loads the first file that opens and hands its text to XpParseOsRelease, which trims each line,
 * splits it at the first "=", checks the name and removes the quoting from the value.
 */
#include "XpOsRelease_Linux.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    // Dropping "\r" as well lets files with CRLF line ends parse the same way.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool isVariableName(const std::string& name) {
    // The cast is needed because the ctype functions are undefined for negative char values.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) {
        return false;
    }
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            return false;
        }
    }
    return true;
}

// Removes the shell quoting: single quotes keep everything, double quotes let a backslash
// escape " \ $ and `, and outside quotes a backslash escapes any character.
std::string unquoted(const std::string& value) {
    // The backslash test comes before the closing quote test, so "a\"b" gives a"b. Inside double
    // quotes "a\nb" keeps its backslash, as n is not one of the four characters, and a backslash
    // at the very end is kept too.
    std::string text;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quote == '\'' && c == '\'') {
            quote = 0;
        } else if (quote == '\'') {
            text.push_back(c);
        } else if (c == '\\' && i + 1 < value.size() &&
                   (quote == 0 || std::string("\"\\$`").find(value[i + 1]) != std::string::npos)) {
            text.push_back(value[++i]);
        } else if (quote == '"' && c == '"') {
            quote = 0;
        } else if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else {
            text.push_back(c);
        }
    }
    return text;
}

} // namespace

std::map<std::string, std::string> XpParseOsRelease(const std::string& text) {
    std::map<std::string, std::string> variables;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(0, equals);
        if (isVariableName(name)) {
            // A name assigned twice keeps its last value.
            variables[name] = unquoted(line.substr(equals + 1));
        }
    }
    return variables;
}

std::optional<std::map<std::string, std::string>> XpReadOsRelease() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream stream(path);
        if (stream) {
            std::ostringstream text;
            text << stream.rdbuf();
            // An empty file still counts as read and gives an empty map, not nullopt.
            return XpParseOsRelease(text.str());
        }
    }
    return std::nullopt;
}
