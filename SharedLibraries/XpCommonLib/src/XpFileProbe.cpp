#include "XpFileProbe.h"

#include "XpFileOperation.h"
#include "XpNeverDestroyed.h"

XpFileProbe& XpFileProbe::System() {
    // Availability checks may still run on their threads while the process exits.
    static XpNeverDestroyed<XpFileProbe> probe;
    return probe.Get();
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
