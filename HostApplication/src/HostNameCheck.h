#pragma once

#include <string>

// True when text is a host name (letters, digits, "-" and "_" in dot-separated labels), an
// IPv4 address in dotted form or an IPv6 address without brackets; nothing else may be put
// into a URL or handed to the auto-configuration script.
bool LooksLikeHostOrAddress(const std::string& text);

// host as it stands in a URL: IPv6 addresses in brackets.
std::string HostForUrl(const std::string& host);
