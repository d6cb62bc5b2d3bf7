#pragma once

#include <ostream>
#include <string>

#include "HttpProxyResolver.h"

// The two outputs of one ResolveHttpProxy, comparable in expectations.
struct ResolvedProxy {
    std::string host;
    unsigned int port;
};

inline bool operator==(const ResolvedProxy& a, const ResolvedProxy& b) {
    return a.host == b.host && a.port == b.port;
}

inline std::ostream& operator<<(std::ostream& out, const ResolvedProxy& proxy) {
    return out << '"' << proxy.host << "\":" << proxy.port;
}

const ResolvedProxy kDirect{"", 0};

// The outputs start out filled, so that a resolver that forgets to write them shows.
inline ResolvedProxy Resolve(const HttpProxyResolver& resolver, const std::string& host,
                             unsigned int port) {
    ResolvedProxy proxy{"left over", 99};
    resolver.ResolveHttpProxy(host, port, proxy.host, proxy.port);
    return proxy;
}
