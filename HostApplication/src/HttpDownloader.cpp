/*
 * Downloads a URL over HTTP or HTTPS through the proxy the resolver names for it.
 */
#include "HttpDownloader.h"

#include "CurlTransfer.h"

HttpDownloader::HttpDownloader(HttpTransferLimits limits, HttpProxyResolverSettings proxy)
    : limits_(limits), resolver_(std::move(proxy)) {}

bool HttpDownloader::GetHttpData(const std::string& url, std::vector<unsigned char>& data) const {
    const CurlTransferResult result =
        CurlGet({url, "http,https", "http,https", resolver_.ProxyForDownload(url)}, limits_, data);
    // Only status 200 with a non-empty body succeeds. Otherwise data is cleared, since CurlGet may
    // leave part of a body there.
    if (result.completed && result.status == 200 && !data.empty()) {
        return true;
    }
    data.clear();
    return false;
}
