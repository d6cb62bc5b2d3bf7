/*
 * Turns proxy environment variables into ProxySettings and decides whether a no_proxy list exempts
 * a host. ReadProxySettings gets its values through a reader function, so a source other than the
 * process environment can supply them. ParseProxy splits each proxy value into host and port with
 * ParseUrl, while NoProxyCovers cuts the list at its commas and asks EntryCovers about one entry
 * after another.
 */
#include "ProxySettings.h"

#include "AsciiCase.h"
#include "UrlParts.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The name as given wins. A variable set to an empty text counts as unset and lets the upper-case
// one through.
std::string ReadEitherCase(const EnvironmentReader& environment, const std::string& name) {
    std::string value = environment(name);
    return value.empty() ? environment(AsciiUpperCase(name)) : value;
}

unsigned int DefaultProxyPort(const std::string& scheme) {
    if (scheme == "https") {
        return 443;
    }
    if (scheme.rfind("socks", 0) == 0) {
        return 1080;
    }
    return scheme == "http" ? 80 : 0;
}

ProxyEndpoint ParseProxy(const std::string& value) {
    ProxyEndpoint endpoint;
    endpoint.enabled = !value.empty();
    endpoint.curlProxy = value;
    // A proxy written without a scheme is an HTTP proxy.
    const std::optional<UrlParts> url =
        ParseUrl(value.find("://") == std::string::npos ? "http://" + value : value);
    // A value that cannot be read stays enabled with its text in curlProxy, but host and port keep
    // their initial values.
    if (!endpoint.enabled || !url) {
        return endpoint;
    }
    endpoint.host = url->host;
    endpoint.port = url->port.empty()
                        ? DefaultProxyPort(url->scheme)
                        : static_cast<unsigned int>(std::strtoul(url->port.c_str(), nullptr, 10));
    return endpoint;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Both texts must be in lower case already. [::1] becomes ::1 and example.com:8080 becomes
// example.com; a bare ::1 has more than one colon and is left whole.
bool EntryCovers(std::string entry, const std::string& host) {
    if (entry == "*") {
        return true;
    }
    if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']') {
        entry = entry.substr(1, entry.size() - 2);
    } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
        entry.erase(entry.find(':'));
    }
    if (!entry.empty() && entry.front() == '.') {
        entry.erase(0, 1);
    }
    if (entry.empty()) {
        return false;
    }
    return host == entry || (host.size() > entry.size() &&
                             host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
                             host[host.size() - entry.size() - 1] == '.');
}

} // namespace

std::string ReadProcessEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::string() : std::string(value);
}

ProxySettings ReadProxySettings(const EnvironmentReader& environment) {
    ProxySettings settings;
    settings.http = ParseProxy(ReadEitherCase(environment, "http_proxy"));
    settings.https = ParseProxy(ReadEitherCase(environment, "https_proxy"));
    settings.any = ParseProxy(ReadEitherCase(environment, "all_proxy"));
    settings.autoConfigUrl = ReadEitherCase(environment, "auto_proxy");
    settings.noProxy = ReadEitherCase(environment, "no_proxy");
    return settings;
}

bool NoProxyCovers(const std::string& noProxy, const std::string& host) {
    std::string name = AsciiLowerCase(host);
    // A fully qualified name may end in a dot; without this, "example.com." would not match the
    // entry example.com.
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    std::size_t start = 0;
    // After the last entry start becomes size + 1, which ends the loop. An empty list is tried
    // once, as an empty entry that covers nothing.
    while (start <= noProxy.size()) {
        const std::size_t comma = std::min(noProxy.find(',', start), noProxy.size());
        if (EntryCovers(AsciiLowerCase(Trimmed(noProxy.substr(start, comma - start))), name)) {
            return true;
        }
        start = comma + 1;
    }
    return false;
}
