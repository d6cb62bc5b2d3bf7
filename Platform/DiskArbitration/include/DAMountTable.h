#pragma once

#include "DiskArbitration.h"

#include <memory>
#include <string>
#include <vector>

// One mounted volume: the device it comes from and where it is mounted.
struct DAMountedVolume {
    std::string device;
    std::string mountPoint;
};

// The mount table that unmounting works on: the system's (/proc/self/mountinfo and
// umount2), or one of a test's own.
class DAMountTable {
public:
    virtual ~DAMountTable() = default;
    // The volumes mounted now, in the order they were mounted; false when the table cannot
    // be read.
    virtual bool ReadVolumes(std::vector<DAMountedVolume>& volumes) = 0;
    // 0, or the errno of the failed unmount. May block; never called on a session's loop.
    virtual int Unmount(const std::string& mountPoint) = 0;
};

std::shared_ptr<DAMountTable> DASystemMountTable();
// The table of sessions made from now on; nullptr puts the system's back.
void DASetMountTable(std::shared_ptr<DAMountTable> table);

// The volumes of a mountinfo text, with its octal escapes (a blank is "\040") undone; lines
// that do not have the form are skipped.
std::vector<DAMountedVolume> ParseMountInfo(const std::string& text);

// Whether the volume's device is the disk of that BSD name or, for a whole disk, one of its
// partitions ("sdb1" of "sdb", "nvme0n1p2" of "nvme0n1", "disk2s1" of "disk2").
bool DAVolumeIsOnDisk(const DAMountedVolume& volume, const std::string& bsdName, bool whole);

// The outcome of one unmount's errno; a volume that is no longer mounted counts as done.
DAReturn DAReturnFromErrno(int error);
