#pragma once

#include <regex.h>

#include <string>
#include <vector>

// Whether the whole text matches the POSIX extended regular expression; on a match,
// groups receives the text of each parenthesised group.
inline bool KoRegexMatch(const std::string& text, const std::string& pattern,
                         std::vector<std::string>* groups = nullptr) {
    regex_t expression;
    if (regcomp(&expression, ("^(" + pattern + ")$").c_str(), REG_EXTENDED) != 0) {
        return false;
    }
    std::vector<regmatch_t> found(expression.re_nsub + 1);
    const bool matched = regexec(&expression, text.c_str(), found.size(), found.data(), 0) == 0;
    if (matched && groups != nullptr) {
        groups->clear();
        // Group 1 is the whole-text wrapper added above.
        for (size_t i = 2; i < found.size(); ++i) {
            groups->push_back(found[i].rm_so < 0
                                  ? std::string()
                                  : text.substr(found[i].rm_so, found[i].rm_eo - found[i].rm_so));
        }
    }
    regfree(&expression);
    return matched;
}
