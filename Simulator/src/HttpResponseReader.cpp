/*
 * Splits a byte stream into an HTTP head and body without needing any particular chunking. Bytes
 * gather in head_ until the blank line, then the status line is parsed and the rest goes straight
 * to the counter and digest; once malformed, input is ignored.
 */
#include "HttpResponseReader.h"

#include <cstdio>

namespace Simulator {
namespace {

constexpr std::size_t kMaxHeadBytes = 64 * 1024;
const std::string kEndOfHead = "\r\n\r\n";

} // namespace

void HttpResponseReader::Feed(const unsigned char* data, std::size_t length) {
    if (malformed_) {
        return;
    }
    if (headComplete_) {
        bodyBytes_ += length;
        digest_.Update(data, length);
        return;
    }
    // Starts three bytes back, since the four-byte end mark may be split between calls, as in
    // "\r\n\r" then "\n".
    const std::size_t searchFrom = head_.size() < 3 ? 0 : head_.size() - 3;
    head_.append(reinterpret_cast<const char*>(data), length);
    const std::size_t end = head_.find(kEndOfHead, searchFrom);
    if (end == std::string::npos) {
        malformed_ = head_.size() > kMaxHeadBytes;
        return;
    }
    const std::size_t bodyStart = end + kEndOfHead.size();
    const std::string body = head_.substr(bodyStart);
    head_.erase(bodyStart);
    headComplete_ = true;
    ReadStatusLine();
    Feed(reinterpret_cast<const unsigned char*>(body.data()), body.size());
}

void HttpResponseReader::ReadStatusLine() {
    int minor = 0;
    int status = 0;
    char blank = 0;
    // The character after the code rejects longer numbers: "2000" reads as 200 followed by '0'.
    if (std::sscanf(head_.c_str(), "HTTP/1.%1d %3d%c", &minor, &status, &blank) == 3 &&
        (blank == ' ' || blank == '\r') && status >= 100) {
        status_ = status;
    } else {
        malformed_ = true;
    }
}

} // namespace Simulator
