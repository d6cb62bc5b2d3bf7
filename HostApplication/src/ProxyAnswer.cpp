#include "ProxyAnswer.h"

#include "AsciiCase.h"

#include <cstdlib>
#include <set>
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
    if (!port.empty()) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(port.c_str(), &end, 10);
        if (*end != '\0' || port.front() == '-' || port.front() == '+' || value > kMaxPort) {
            return std::nullopt;
        }
        endpoint.port = static_cast<unsigned int>(value);
    }
    return endpoint;
}

} // namespace

std::optional<ProxyEndpoint> FirstProxyOfAnswer(const std::string& answer) {
    static const std::set<std::string> kProxyTypes{"PROXY", "HTTP",   "HTTPS",
                                                   "SOCKS", "SOCKS4", "SOCKS5"};
    std::istringstream entry(answer.substr(0, answer.find(';')));
    std::string type;
    std::string address;
    std::string extra;
    entry >> type >> address;
    if (entry >> extra) {
        return std::nullopt;
    }
    type = AsciiUpperCase(type);
    if (type == "DIRECT" && address.empty()) {
        ProxyEndpoint direct;
        direct.enabled = true;
        return direct;
    }
    if (kProxyTypes.count(type) == 0 || address.empty()) {
        return std::nullopt;
    }
    return ParseHostAndPort(address);
}
