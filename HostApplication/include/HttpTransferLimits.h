#pragma once

#include <cstddef>

// Bounds for one HTTP transfer, so that a slow, silent or endless server cannot hold the
// library's worker thread or fill its memory.
struct HttpTransferLimits {
    // Time to set up the connection, in milliseconds.
    long connectTimeoutMs = 15000;
    // The transfer ends when it stays below lowSpeedBytesPerSecond for lowSpeedSeconds.
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 30;
    // The whole transfer, redirects included, in milliseconds.
    long totalTimeoutMs = 120000;
    // Bodies larger than this are refused.
    std::size_t maxBytes = 16 * 1024 * 1024;
    long maxRedirects = 10;
};
