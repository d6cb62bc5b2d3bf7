#pragma once

#include <map>
#include <string>

// The request line and headers of an HTTP/1.1 request, as the loopback servers of the
// tests and the demo read them.
struct HttpRequestHead {
    std::string method;
    std::string target;
    // Header names in lower case.
    std::map<std::string, std::string> headers;
};

// Reads the head up to its blank line; what does not parse stays empty.
HttpRequestHead ParseHttpRequestHead(const std::string& head);
