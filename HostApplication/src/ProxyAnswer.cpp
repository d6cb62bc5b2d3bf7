#include "ProxyAnswer.h"

#include "AsciiCase.h"
#include "HostNameCheck.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace {

constexpr unsigned long kMaxPort = 65535;

// "host:port", "[v6]:port" or a bare host.
std::optional<ProxyEndpoint> ParseHostAndPort(const std::string& text) {
    ProxyEndpoint endpoint;
    endpoint.enabled = true;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) {
            return std::nullopt;
        }
        // In "[::1]:8080" the bracket closes at index 4, so the host is "::1" and the rest
        // ":8080".
        endpoint.host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            return std::nullopt;
        }
        port = rest.empty() ? rest : rest.substr(1);
    } else {
        const std::size_t colon = text.rfind(':');
        endpoint.host = text.substr(0, colon);
        port = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    }
    // A missing port stays 0; no default is filled in.
    if (!port.empty()) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(port.c_str(), &end, 10);
        // strtoul accepts a sign and would wrap "-1" to a huge value, so signs are refused. "80a"
        // fails on the leftover text and "70000" on the range.
        if (*end != '\0' || port.front() == '-' || port.front() == '+' || value > kMaxPort) {
            return std::nullopt;
        }
        endpoint.port = static_cast<unsigned int>(value);
    }
    return endpoint;
}

} // namespace

std::optional<ProxyEndpoint> FirstProxyOfAnswer(const std::string& answer) {
    static const std::map<std::string, std::string> kSchemeOfType{
        {"PROXY", "http"},   {"HTTP", "http"},     {"HTTPS", "https"},
        {"SOCKS", "socks5"}, {"SOCKS4", "socks4"}, {"SOCKS5", "socks5"}};
    // Without a ';' find returns npos and the whole answer is the entry.
    std::istringstream entry(answer.substr(0, answer.find(';')));
    std::string type;
    std::string address;
    std::string extra;
    entry >> type >> address;
    // A third word makes the entry malformed.
    if (entry >> extra) {
        return std::nullopt;
    }
    type = AsciiUpperCase(type);
    if (type == "DIRECT" && address.empty()) {
        ProxyEndpoint direct;
        direct.enabled = true;
        return direct;
    }
    const auto scheme = kSchemeOfType.find(type);
    if (scheme == kSchemeOfType.end() || address.empty()) {
        return std::nullopt;
    }
    std::optional<ProxyEndpoint> endpoint = ParseHostAndPort(address);
    // curlProxy is left empty without a host and port; an IPv6 host gets its brackets back here.
    if (endpoint && !endpoint->host.empty() && endpoint->port != 0) {
        endpoint->curlProxy = scheme->second + "://" + HostForUrl(endpoint->host) + ":" +
                              std::to_string(endpoint->port);
    }
    return endpoint;
}
