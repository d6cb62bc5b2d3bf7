/*
 * Judges a path by its mount's file system type; without a known mount it answers false.
 */
#include "XpFileProbe.h"

#include "XpMountTable_Linux.h"

bool XpFileProbe::IsOnNetworkVolume(const XpStringT<char>& path) {
    const std::string type = XpMountTable::ReadSystem().FileSystemTypeOf(path.GetBuffer());
    return !type.empty() && !XpIsLocalFileSystemType(type);
}
