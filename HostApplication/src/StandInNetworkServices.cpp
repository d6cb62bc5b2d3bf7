/*
 * Answers without touching a network: ResolveHttpProxy reports no proxy, and GetHttpData fails
 * with its output emptied.
 */
#include "StandInNetworkServices.h"

void StandInNetworkServices::ResolveHttpProxy(const std::string&, unsigned int,
                                              std::string& proxyHost, unsigned int& proxyPort) {
    proxyHost.clear();
    proxyPort = 0;
}

bool StandInNetworkServices::GetHttpData(const std::string&, std::vector<unsigned char>& data) {
    data.clear();
    return false;
}
