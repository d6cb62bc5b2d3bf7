#pragma once

#include <optional>
#include <string>

#include "ProxySettings.h"

// The first entry of an auto-configuration answer such as "PROXY p1:3128; DIRECT". DIRECT
// gives an endpoint without host; any entry of a known type (PROXY, HTTP, HTTPS, SOCKS,
// SOCKS4, SOCKS5) gives its host and port, port 0 when it has none, and the proxy URL of
// its type for downloads. Nothing for an empty answer or an entry that cannot be read.
std::optional<ProxyEndpoint> FirstProxyOfAnswer(const std::string& answer);
