/*
 * Writes the CONNECT request and judges the proxy's reply, on strings alone and without touching a
 * socket. ConnectRequest inserts the host unchecked, so a name has to pass IsAcceptableHostName
 * first.
 */
#include "KoTcpProxyExchange.h"

namespace KoTcpProxyExchange {

namespace {

constexpr std::size_t kMaxHostName = 255;
constexpr std::size_t kMaxLoggedStatusLine = 80;

// Without a line break, find gives npos and substr returns the whole text.
std::string statusLine(const std::string& header) {
    return header.substr(0, header.find("\r\n"));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool IsAcceptableHostName(const std::string& host) {
    if (host.size() > kMaxHostName) {
        return false;
    }
    for (const char c : host) {
        // Where char is signed, a byte such as 0xC3 would be negative and fail the test against
        // 0x20; as unsigned it is accepted.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

std::string ConnectRequest(const std::string& host, unsigned short port) {
    const std::string authority = host + ":" + std::to_string(port);
    return "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + kHeaderEnd;
}

bool IsTunnelGranted(const std::string& header) {
    const std::string line = statusLine(header);
    // "HTTP/1.x 2dd", then the end of the line or the reason after a space.
    if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0) {
        return false;
    }
    const bool knownVersion = line[7] == '0' || line[7] == '1';
    const bool success = line[9] == '2' && isDigit(line[10]) && isDigit(line[11]);
    // "HTTP/1.1 200 OK" and the bare "HTTP/1.1 204" pass; "HTTP/1.1 2000" fails because index 12
    // holds a digit. The length test above makes indexes 7 to 11 valid.
    return knownVersion && line[8] == ' ' && success && (line.size() == 12 || line[12] == ' ');
}

std::string StatusLineForLog(const std::string& header) {
    std::string line = statusLine(header).substr(0, kMaxLoggedStatusLine);
    for (char& c : line) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            c = '?';
        }
    }
    return line;
}

} // namespace KoTcpProxyExchange
