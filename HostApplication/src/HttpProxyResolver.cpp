#include "HttpProxyResolver.h"

#include "CurlTransfer.h"
#include "HostNameCheck.h"
#include "ProxyAnswer.h"

#include <vector>

namespace {

constexpr unsigned int kHttpPort = 80;
constexpr unsigned int kHttpsPort = 443;
constexpr unsigned int kAlternativeHttpsPort = 1444;

bool CopyEndpoint(const ProxyEndpoint& endpoint, std::string& host, unsigned int& port) {
    host = endpoint.host;
    port = endpoint.port;
    return true;
}

// The host part of a URL this resolver made: "scheme://host" or "scheme://[v6]".
std::string HostOfUrl(const std::string& url) {
    const std::size_t start = url.find("://");
    std::string host = start == std::string::npos ? std::string() : url.substr(start + 3);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return host;
}

} // namespace

HttpProxyResolver::HttpProxyResolver(HttpProxyResolverSettings settings)
    : settings_(std::move(settings)) {}

void HttpProxyResolver::ResolveHttpProxy(const std::string& host, unsigned int port,
                                         std::string& proxyHost, unsigned int& proxyPort) const {
    proxyHost.clear();
    proxyPort = 0;
    const char* scheme = nullptr;
    if (port == kHttpsPort || port == kAlternativeHttpsPort) {
        scheme = "https";
    } else if (port == kHttpPort) {
        scheme = "http";
    } else {
        return;
    }
    // The host comes from the camera: it must not reshape the URL or the script's input.
    if (!LooksLikeHostOrAddress(host) ||
        NoProxyCovers(ReadProxySettings(settings_.environment).noProxy, host)) {
        return;
    }
    std::string foundHost;
    unsigned int foundPort = 0;
    if (LookupSystemProxy(std::string(scheme) + "://" + HostForUrl(host), scheme, foundHost,
                          foundPort) &&
        foundPort != 0 && !foundHost.empty()) {
        proxyHost = foundHost;
        proxyPort = foundPort;
    }
}

bool HttpProxyResolver::LookupSystemProxy(const std::string& url, const std::string& scheme,
                                          std::string& host, unsigned int& port) const {
    host.clear();
    port = 0;
    const ProxySettings settings = ReadProxySettings(settings_.environment);
    if (scheme == "http" && settings.http.enabled) {
        return CopyEndpoint(settings.http, host, port);
    }
    if (scheme == "https" && settings.https.enabled) {
        return CopyEndpoint(settings.https, host, port);
    }
    if (settings.any.enabled) {
        return CopyEndpoint(settings.any, host, port);
    }
    if (!settings.autoConfigUrl.empty()) {
        return LookupAutoConfig(settings.autoConfigUrl, url, host, port);
    }
    return false;
}

bool HttpProxyResolver::LookupAutoConfig(const std::string& scriptUrl, const std::string& url,
                                         std::string& host, unsigned int& port) const {
    const std::string targetHost = HostOfUrl(url);
    if (!LooksLikeHostOrAddress(targetHost)) {
        return false;
    }
    std::vector<unsigned char> body;
    // A local script is the user's own choice; a server may not redirect to one.
    const CurlTransferResult fetched =
        CurlGet(scriptUrl, "http,https,file", "http,https", settings_.scriptDownload, body);
    const bool loaded =
        fetched.completed && !body.empty() &&
        (fetched.status == 200 || (fetched.status == 0 && fetched.scheme == "file"));
    if (!loaded) {
        return false;
    }
    const ProxyScriptEvaluator evaluator(settings_.evaluatorPath, settings_.scriptLimits);
    const std::optional<std::string> answer =
        evaluator.Evaluate(std::string(body.begin(), body.end()), url, targetHost);
    if (!answer) {
        return false;
    }
    const std::optional<ProxyEndpoint> first = FirstProxyOfAnswer(*answer);
    // The answer is the script's output, so its host is checked like the camera's.
    if (!first || (!first->host.empty() && !LooksLikeHostOrAddress(first->host))) {
        return false;
    }
    return CopyEndpoint(*first, host, port);
}
