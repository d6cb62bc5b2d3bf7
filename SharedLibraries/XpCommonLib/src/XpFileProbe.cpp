#include "XpFileProbe.h"

#include "XpFileOperation.h"

XpFileProbe& XpFileProbe::System() {
    // Never destroyed: availability checks may still run on their threads while the
    // process exits.
    static XpFileProbe& probe = *new XpFileProbe;
    return probe;
}

bool XpFileProbe::IsDirAvailable(const XpStringT<char>& path) {
    return XpFileOperation::IsDirAvailable(path);
}

bool XpFileProbe::IsFileAvailable(const XpStringT<char>& path) {
    return XpFileOperation::IsFileAvailable(path);
}

bool XpFileProbe::IsFileAvailableNoExt(const XpStringT<char>& path) {
    return XpFileOperation::IsFileAvailableNoExt(path);
}
