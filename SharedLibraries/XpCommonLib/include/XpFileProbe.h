#pragma once

#include "XpString.h"

// What an availability check asks of the file system: whether a path lies on a volume
// that may not answer, and the three existence tests that the checker runs on its test
// threads. Tests put in a probe of their own to play a volume that hangs.
class IXpFileProbe {
public:
    virtual ~IXpFileProbe() = default;

    virtual bool IsOnNetworkVolume(const XpStringT<char>& path) = 0;
    virtual bool IsDirAvailable(const XpStringT<char>& path) = 0;
    virtual bool IsFileAvailable(const XpStringT<char>& path) = 0;
    virtual bool IsFileAvailableNoExt(const XpStringT<char>& path) = 0;
};

// The system's probe: a volume is local when its file system type is a local one; the
// tests are those of XpFileOperation. Keeps no state, so one serves every thread.
class XpFileProbe : public IXpFileProbe {
public:
    static XpFileProbe& System();

    // A path whose volume cannot be told counts as local.
    bool IsOnNetworkVolume(const XpStringT<char>& path) override;
    bool IsDirAvailable(const XpStringT<char>& path) override;
    bool IsFileAvailable(const XpStringT<char>& path) override;
    bool IsFileAvailableNoExt(const XpStringT<char>& path) override;
};
