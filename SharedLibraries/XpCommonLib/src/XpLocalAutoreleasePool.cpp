#include "XpLocalAutoreleasePool.h"

// Linux has no autorelease pools; the scope stays so that callers read the same on every
// platform.
XpLocalAutoreleasePool::XpLocalAutoreleasePool() = default;

XpLocalAutoreleasePool::~XpLocalAutoreleasePool() = default;
