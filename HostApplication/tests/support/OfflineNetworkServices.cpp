/*
 * Overwrites the caller's outputs on each call, with an empty host and port 0 or with empty data.
 */
#include "OfflineNetworkServices.h"

void OfflineNetworkServices::ResolveHttpProxy(const std::string&, unsigned int,
                                              std::string& proxyHost, unsigned int& proxyPort) {
    proxyHost.clear();
    proxyPort = 0;
}

bool OfflineNetworkServices::GetHttpData(const std::string&, std::vector<unsigned char>& data) {
    data.clear();
    return false;
}
