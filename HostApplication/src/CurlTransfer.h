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

struct CurlGetRequest {
    std::string url;
    // libcurl's comma-separated lists of the schemes allowed for url and for every redirect.
    const char* protocols;
    const char* redirectProtocols;
    // The proxy as libcurl names it; empty for a direct connection. The environment's proxy
    // variables are never read here.
    std::string proxy;
};

// GETs the request's URL into body within limits. body is emptied first and holds what
// arrived, even for a transfer that failed.
CurlTransferResult CurlGet(const CurlGetRequest& request, const HttpTransferLimits& limits,
                           std::vector<unsigned char>& body);
