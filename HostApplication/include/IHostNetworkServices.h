#pragma once

#include <string>
#include <vector>

// The host's network work for the library: the proxy lookup and the HTTP download that the
// library asks for on its worker thread. Both answer synchronously and must not need the
// host's main thread, which may be waiting for that worker.
class IHostNetworkServices {
public:
    virtual ~IHostNetworkServices() = default;

    // The proxy for a TCP connection to host and port; an empty proxy host or port 0 means
    // a direct connection. Both outputs are always written.
    virtual void ResolveHttpProxy(const std::string& host, unsigned int port,
                                  std::string& proxyHost, unsigned int& proxyPort) = 0;
    // Downloads the URL into data, which it fills in place; true when it succeeded.
    virtual bool GetHttpData(const std::string& url, std::vector<unsigned char>& data) = 0;
};
