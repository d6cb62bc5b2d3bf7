#pragma once

#include <algorithm>
#include <cctype>
#include <string>

// Case changes of ASCII letters only, as host names, schemes and variable names need.
inline std::string AsciiLowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

inline std::string AsciiUpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}
