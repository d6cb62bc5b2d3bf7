#pragma once

#include <cstddef>
#include <string>

// The texts of the HTTP CONNECT exchange that opens a tunnel through a proxy.
namespace KoTcpProxyExchange {

// The longest reply header read from a proxy, blank line included.
constexpr std::size_t kMaxReplyHeader = 8192;
constexpr const char* kHeaderEnd = "\r\n\r\n";

// A name that goes into the request as it is: at most 255 bytes, none of them a control
// character or a space, so that it cannot end the request line or add a header.
bool IsAcceptableHostName(const std::string& host);

// "CONNECT host:port HTTP/1.1" with the matching Host header and the blank line.
std::string ConnectRequest(const std::string& host, unsigned short port);

// True when the reply header's status line grants the tunnel: HTTP/1.0 or HTTP/1.1 with a
// 2xx status.
bool IsTunnelGranted(const std::string& header);

// The status line, cut to 80 bytes, with every byte that is not printable ASCII as '?',
// fit for a log line.
std::string StatusLineForLog(const std::string& header);

} // namespace KoTcpProxyExchange
