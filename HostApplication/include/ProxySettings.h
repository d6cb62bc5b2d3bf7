#pragma once

#include <functional>
#include <string>

// One configured proxy. A setting that is present but names no host or port 0 is still
// enabled: it is the answer, and it means a direct connection.
struct ProxyEndpoint {
    bool enabled = false;
    std::string host;
    unsigned int port = 0;
    // How libcurl is told to use this proxy for a download ("http://h:3128",
    // "socks5://user:pw@h"); empty for a direct connection.
    std::string curlProxy;
};

// The system's proxy settings, read from the environment the Linux way.
struct ProxySettings {
    ProxyEndpoint http;  // http_proxy
    ProxyEndpoint https; // https_proxy
    ProxyEndpoint any;   // all_proxy: for either scheme
    // auto_proxy: address of a proxy auto-configuration script; empty when off.
    std::string autoConfigUrl;
    // no_proxy: hosts and domains reached directly, separated by commas; "*" for all.
    std::string noProxy;
};

// The value of an environment variable, empty when it is not set.
using EnvironmentReader = std::function<std::string(const std::string& name)>;

// The variables of this process.
std::string ReadProcessEnvironment(const std::string& name);

// Reads each variable by its lower-case name, then by its upper-case name when the first is
// unset or empty. A proxy is written as "[scheme://][user:password@]host[:port][/]"; without a
// port it gets its scheme's default (80 for http and for no scheme, 443 for https, 1080 for
// socks). Credentials are dropped: the tunnel does not authenticate to the proxy.
ProxySettings ReadProxySettings(const EnvironmentReader& environment = ReadProcessEnvironment);

// True when host is to be reached directly under the no_proxy list: "*", the host itself,
// or a domain it belongs to (a leading "." is allowed); compared without case.
bool NoProxyCovers(const std::string& noProxy, const std::string& host);
