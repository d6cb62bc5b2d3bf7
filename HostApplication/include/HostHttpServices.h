#pragma once

#include <string>
#include <vector>

#include "HttpDownloader.h"
#include "HttpProxyResolver.h"
#include "IHostNetworkServices.h"

struct HostHttpSettings {
    HttpProxyResolverSettings proxy;
    HttpTransferLimits download;
};

// The two network requests that the library makes of its host, with the signatures the
// library uses for them: the proxy for a tunnelled connection and a download.
class HostHttpServices : public IHostNetworkServices {
public:
    explicit HostHttpServices(HostHttpSettings settings = {});

    void ResolveHttpProxy(const std::string& host, unsigned int port, std::string& proxyHost,
                          unsigned int& proxyPort) override;
    bool GetHttpData(const std::string& url, std::vector<unsigned char>& data) override;

private:
    HttpProxyResolver resolver_;
    HttpDownloader downloader_;
};
