#pragma once

#include <string>
#include <vector>

#include "HttpTransferLimits.h"

// Downloads task descriptions and the supported-device list for the library. Only http and
// https are fetched, redirects included; certificates are verified; proxies come from the
// usual environment variables (http_proxy, https_proxy, all_proxy, no_proxy).
class HttpDownloader {
public:
    explicit HttpDownloader(HttpTransferLimits limits = {});

    // Empties data, then fills it with the body of url. True only for a final status of 200
    // with at least one byte; on false data is left empty. Safe to call from any thread.
    bool GetHttpData(const std::string& url, std::vector<unsigned char>& data) const;

private:
    HttpTransferLimits limits_;
};
