#pragma once

#include <string>
#include <vector>

// The mounted file systems, as the kernel lists them in mountinfo. Looking a path up uses
// only the table's text and never touches the path, so it cannot hang on a volume that
// does not answer.
class XpMountTable {
public:
    // An unreadable file gives an empty table.
    static XpMountTable Read(const std::string& mountInfoPath);
    // This process's table as it stands now: volumes come and go, so callers read it
    // anew for each lookup.
    static XpMountTable ReadSystem();
    static XpMountTable Parse(const std::string& mountInfoText);

    // The path's mount is the one mounted last on the longest mount point that holds the
    // path (made absolute against the working folder, "." and ".." taken as written).
    // Both give the empty text when the table holds no such mount.
    std::string FileSystemTypeOf(const std::string& path) const;
    std::string MountPointOf(const std::string& path) const;

private:
    struct Mount {
        std::string point;
        std::string type;
    };
    const Mount* mountOf(const std::string& path) const;

    std::vector<Mount> mounts_;
};

// Whether a file system type keeps its data on this machine (disks, memory, the kernel's
// own file systems). Unknown types, network and user-space file systems are not local.
bool XpIsLocalFileSystemType(const std::string& type);
