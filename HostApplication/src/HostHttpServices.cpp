/*
 * Joins the proxy resolver and the downloader behind one interface and forwards each call. Both
 * are built from the same proxy settings, so lookups and downloads follow the same rules.
 */
#include "HostHttpServices.h"

HostHttpServices::HostHttpServices(HostHttpSettings settings)
    : resolver_(settings.proxy), downloader_(settings.download, settings.proxy) {}

void HostHttpServices::ResolveHttpProxy(const std::string& host, unsigned int port,
                                        std::string& proxyHost, unsigned int& proxyPort) {
    resolver_.ResolveHttpProxy(host, port, proxyHost, proxyPort);
}

bool HostHttpServices::GetHttpData(const std::string& url, std::vector<unsigned char>& data) {
    return downloader_.GetHttpData(url, data);
}
