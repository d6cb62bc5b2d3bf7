#pragma once

#include "IHostNetworkServices.h"

// Network services for tests that must not reach the network: every connection is
// direct and every download fails.
class OfflineNetworkServices : public IHostNetworkServices {
public:
    void ResolveHttpProxy(const std::string& host, unsigned int port, std::string& proxyHost,
                          unsigned int& proxyPort) override;
    bool GetHttpData(const std::string& url, std::vector<unsigned char>& data) override;
};
