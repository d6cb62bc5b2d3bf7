#include "XpFileProbe.h"

#include "XpMountTable_Linux.h"

bool XpFileProbe::IsOnNetworkVolume(const XpStringT<char>& path) {
    // The table is read anew each time: volumes come and go.
    const std::string type = XpMountTable::Read("/proc/self/mountinfo").FileSystemTypeOf(path.GetBuffer());
    return !type.empty() && !XpIsLocalFileSystemType(type);
}
