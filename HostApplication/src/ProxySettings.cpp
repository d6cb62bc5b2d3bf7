#include "ProxySettings.h"

#include "AsciiCase.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

std::string ReadEitherCase(const EnvironmentReader& environment, const std::string& name) {
    std::string value = environment(name);
    return value.empty() ? environment(AsciiUpperCase(name)) : value;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a parsed URL, empty when it is missing.
std::string UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
        return {};
    }
    std::string value = text;
    curl_free(text);
    return value;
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
    // A proxy written without a scheme is an HTTP proxy.
    const std::string text = value.find("://") == std::string::npos ? "http://" + value : value;
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!endpoint.enabled || !url ||
        curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK) {
        return endpoint;
    }
    endpoint.host = UrlPart(url.get(), CURLUPART_HOST);
    if (endpoint.host.size() > 2 && endpoint.host.front() == '[') {
        endpoint.host = endpoint.host.substr(1, endpoint.host.size() - 2);
    }
    const std::string port = UrlPart(url.get(), CURLUPART_PORT);
    endpoint.port = port.empty()
                        ? DefaultProxyPort(AsciiLowerCase(UrlPart(url.get(), CURLUPART_SCHEME)))
                        : static_cast<unsigned int>(std::strtoul(port.c_str(), nullptr, 10));
    return endpoint;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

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
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    std::size_t start = 0;
    while (start <= noProxy.size()) {
        const std::size_t comma = std::min(noProxy.find(',', start), noProxy.size());
        if (EntryCovers(AsciiLowerCase(Trimmed(noProxy.substr(start, comma - start))), name)) {
            return true;
        }
        start = comma + 1;
    }
    return false;
}
