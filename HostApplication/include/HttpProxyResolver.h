#pragma once

#include <optional>
#include <string>

#include "HttpTransferLimits.h"
#include "ProxyScriptEvaluator.h"
#include "ProxySettings.h"

struct HttpProxyResolverSettings {
    EnvironmentReader environment = ReadProcessEnvironment;
    // The auto-configuration script is fetched with these (from http, https or file;
    // redirects to http and https only) ...
    HttpTransferLimits scriptDownload{5000, 1, 10, 10000, 1024 * 1024, 5};
    // ... and evaluated with these.
    std::string evaluatorPath = DefaultProxyScriptEvaluatorPath();
    ProxyScriptLimits scriptLimits;
};

// Chooses the proxy for a TCP connection that the camera asks for. Only connections to
// ports 80 (http), 443 and 1444 (https) look for a proxy, and only to hosts outside
// no_proxy; the first setting that applies wins: the scheme's own proxy, then all_proxy,
// then the auto-configuration script. Every failure means a direct connection. Safe to call
// from any thread.
class HttpProxyResolver {
public:
    explicit HttpProxyResolver(HttpProxyResolverSettings settings = {});

    // Always writes both outputs: an empty host or port 0 means a direct connection. A target
    // host that is not a host name or an IP address is connected directly without a lookup.
    void ResolveHttpProxy(const std::string& host, unsigned int port, std::string& proxyHost,
                          unsigned int& proxyPort) const;

    // The proxy that the settings give for url (scheme "http" or "https"); true when a
    // setting applied, even one whose answer means a direct connection.
    bool LookupSystemProxy(const std::string& url, const std::string& scheme, std::string& host,
                           unsigned int& port) const;

    // The proxy for downloading an http or https URL by the same settings, as libcurl names
    // it; empty for a direct connection.
    std::string ProxyForDownload(const std::string& url) const;

private:
    std::optional<ProxyEndpoint> Lookup(const ProxySettings& settings, const std::string& url,
                                        const std::string& scheme) const;
    std::optional<ProxyEndpoint> LookupAutoConfig(const std::string& scriptUrl,
                                                  const std::string& url) const;

    HttpProxyResolverSettings settings_;
};
