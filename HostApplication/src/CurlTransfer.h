#pragma once

#include <string>
#include <vector>

#include "HttpTransferLimits.h"

// What a GET with libcurl ended with.
struct CurlTransferResult {
    // The transfer ran to its end (whatever the status).
    bool completed = false;
    // The final HTTP status; 0 for a scheme without one (file).
    long status = 0;
    // The scheme of the final URL, after redirects, in lower case.
    std::string scheme;
};

// GETs url into body within limits. protocols and redirectProtocols are libcurl's
// comma-separated lists of the schemes allowed for url and for every redirect. body is
// emptied first and holds what arrived, even for a transfer that failed.
CurlTransferResult CurlGet(const std::string& url, const char* protocols,
                           const char* redirectProtocols, const HttpTransferLimits& limits,
                           std::vector<unsigned char>& body);
