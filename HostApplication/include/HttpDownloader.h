#pragma once

#include <string>
#include <vector>

#include "HttpProxyResolver.h"
#include "HttpTransferLimits.h"

// Downloads task descriptions and the supported-device list for the library. Only http and
// https are fetched, redirects included; certificates are verified; the proxy is chosen for
// the URL by the same settings as the camera's connections (HttpProxyResolver) and kept
// for the redirects.
class HttpDownloader {
public:
    explicit HttpDownloader(HttpTransferLimits limits = {}, HttpProxyResolverSettings proxy = {});

    // Empties data, then fills it with the body of url. True only for a final status of 200
    // with at least one byte; on false data is left empty. Safe to call from any thread.
    bool GetHttpData(const std::string& url, std::vector<unsigned char>& data) const;

private:
    HttpTransferLimits limits_;
    HttpProxyResolver resolver_;
};
