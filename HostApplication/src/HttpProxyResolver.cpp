/*
 * Finds the proxy for a host and port or for a download URL. ResolveHttpProxy and ProxyForDownload
 * check the host and the no_proxy list, then go through Lookup, which tries the fixed settings
 * before the auto-configuration script. The environment is read again on each request and the
 * script is fetched anew whenever it is needed, so no result is kept between calls. Where no
 * usable proxy is found, the answer is a direct connection.
 */
#include "HttpProxyResolver.h"

#include "CurlTransfer.h"
#include "HostNameCheck.h"
#include "ProxyAnswer.h"
#include "UrlParts.h"

#include <vector>

namespace {

constexpr unsigned int kHttpPort = 80;
constexpr unsigned int kHttpsPort = 443;
constexpr unsigned int kAlternativeHttpsPort = 1444;

// An enabled endpoint without a host or port stands for a direct connection.
bool Usable(const ProxyEndpoint& endpoint) {
    return !endpoint.host.empty() && endpoint.port != 0;
}

} // namespace

HttpProxyResolver::HttpProxyResolver(HttpProxyResolverSettings settings)
    : settings_(std::move(settings)) {}

void HttpProxyResolver::ResolveHttpProxy(const std::string& host, unsigned int port,
                                         std::string& proxyHost, unsigned int& proxyPort) const {
    // Cleared first, so each early return below means "connect directly".
    proxyHost.clear();
    proxyPort = 0;
    const char* scheme = nullptr;
    // The port decides the scheme; any port but these three is reached directly.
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

// Returns true for a configured direct connection as well, with an empty host or port 0, so
// callers must look at both values. The no_proxy list is not consulted here.
bool HttpProxyResolver::LookupSystemProxy(const std::string& url, const std::string& scheme,
                                          std::string& host, unsigned int& port) const {
    const std::optional<ProxyEndpoint> found =
        Lookup(ReadProxySettings(settings_.environment), url, scheme);
    host = found ? found->host : std::string();
    port = found ? found->port : 0;
    return found.has_value();
}

std::string HttpProxyResolver::ProxyForDownload(const std::string& url) const {
    const std::optional<UrlParts> parts = ParseUrl(url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https") ||
        !LooksLikeHostOrAddress(parts->host)) {
        return {};
    }
    const ProxySettings settings = ReadProxySettings(settings_.environment);
    if (NoProxyCovers(settings.noProxy, parts->host)) {
        return {};
    }
    // The URL is rebuilt from scheme and host, so the script does not see the download's path or
    // query.
    const std::optional<ProxyEndpoint> found =
        Lookup(settings, parts->scheme + "://" + HostForUrl(parts->host), parts->scheme);
    return found && Usable(*found) ? found->curlProxy : std::string();
}

// The first enabled setting wins, even when it means a direct connection: an https proxy setting
// without a host keeps all_proxy and the script from being asked. An empty result means that
// nothing is configured or the script gave no usable answer.
std::optional<ProxyEndpoint> HttpProxyResolver::Lookup(const ProxySettings& settings,
                                                       const std::string& url,
                                                       const std::string& scheme) const {
    if (scheme == "http" && settings.http.enabled) {
        return settings.http;
    }
    if (scheme == "https" && settings.https.enabled) {
        return settings.https;
    }
    if (settings.any.enabled) {
        return settings.any;
    }
    if (!settings.autoConfigUrl.empty()) {
        return LookupAutoConfig(settings.autoConfigUrl, url);
    }
    return std::nullopt;
}

// A failure at any step, from the download to the script's answer, gives an empty result, which
// the callers treat as a direct connection.
std::optional<ProxyEndpoint> HttpProxyResolver::LookupAutoConfig(const std::string& scriptUrl,
                                                                 const std::string& url) const {
    const std::optional<UrlParts> target = ParseUrl(url);
    if (!target || !LooksLikeHostOrAddress(target->host)) {
        return std::nullopt;
    }
    std::vector<unsigned char> body;
    // The script is fetched directly. A local script is the user's own choice; a server may
    // not redirect to one.
    const CurlTransferResult fetched =
        CurlGet({scriptUrl, "http,https,file", "http,https", ""}, settings_.scriptDownload, body);
    // A local file has no HTTP status and reports 0, so the scheme is checked too; a 0 from any
    // other scheme is a failure.
    const bool loaded =
        fetched.completed && !body.empty() &&
        (fetched.status == 200 || (fetched.status == 0 && fetched.scheme == "file"));
    if (!loaded) {
        return std::nullopt;
    }
    const ProxyScriptEvaluator evaluator(settings_.evaluatorPath, settings_.scriptLimits);
    const std::optional<std::string> answer =
        evaluator.Evaluate(std::string(body.begin(), body.end()), url, target->host);
    if (!answer) {
        return std::nullopt;
    }
    // Later entries of the answer are not tried as fallbacks.
    const std::optional<ProxyEndpoint> first = FirstProxyOfAnswer(*answer);
    // The answer is the script's output, so its host is checked like the camera's.
    if (!first || (!first->host.empty() && !LooksLikeHostOrAddress(first->host))) {
        return std::nullopt;
    }
    return first;
}
