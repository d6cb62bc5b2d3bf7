#pragma once

#include <boost/noncopyable.hpp>

// Scope that holds the platform's autorelease pool, so that platform objects made inside
// it are released when it ends. Scopes nest and end in reverse order.
class XpLocalAutoreleasePool : private boost::noncopyable {
public:
    XpLocalAutoreleasePool();
    virtual ~XpLocalAutoreleasePool();
};
