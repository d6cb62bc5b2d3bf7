#include "HttpDownloader.h"

#include "CurlTransfer.h"

HttpDownloader::HttpDownloader(HttpTransferLimits limits) : limits_(limits) {}

bool HttpDownloader::GetHttpData(const std::string& url, std::vector<unsigned char>& data) const {
    const CurlTransferResult result = CurlGet(url, "http,https", "http,https", limits_, data);
    if (result.completed && result.status == 200 && !data.empty()) {
        return true;
    }
    data.clear();
    return false;
}
