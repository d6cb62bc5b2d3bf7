#pragma once

#include "IHostNetworkServices.h"

// Network services for a host that has no proxy lookup or downloader: every connection is
// direct and every download fails.
class StandInNetworkServices : public IHostNetworkServices {
public:
    void ResolveHttpProxy(const std::string& host, unsigned int port, std::string& proxyHost,
                          unsigned int& proxyPort) override;
    bool GetHttpData(const std::string& url, std::vector<unsigned char>& data) override;
};
