#pragma once

#include <optional>
#include <string>

// The parts of a URL that proxy choices look at, as libcurl's URL parser reads them.
struct UrlParts {
    // In lower case.
    std::string scheme;
    // IPv6 addresses without brackets.
    std::string host;
    // Empty when the URL names none.
    std::string port;
};

// Nothing when text is not an absolute URL; any scheme is accepted.
std::optional<UrlParts> ParseUrl(const std::string& text);
