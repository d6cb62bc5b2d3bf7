#pragma once

#include "Sha256.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Simulator {

// Reads an HTTP/1.1 response as it arrives through a tunnel: the status line and headers,
// then counts and digests every later byte as the body (the exchange ends with the
// connection, so nothing else delimits it).
class HttpResponseReader {
public:
    void Feed(const unsigned char* data, std::size_t length);

    bool HeadComplete() const { return headComplete_; }
    // The head exceeded its limit or the status line is not one.
    bool Malformed() const { return malformed_; }
    // 0 until a status line has been read.
    int Status() const { return status_; }
    std::uint64_t BodyBytes() const { return bodyBytes_; }
    std::string BodyDigestHex() { return digest_.FinishHex(); }

private:
    void ReadStatusLine();

    std::string head_;
    bool headComplete_ = false;
    bool malformed_ = false;
    int status_ = 0;
    std::uint64_t bodyBytes_ = 0;
    Sha256 digest_;
};

} // namespace Simulator
