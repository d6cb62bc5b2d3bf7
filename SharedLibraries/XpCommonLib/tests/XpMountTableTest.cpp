/*
 * Checks how a path is matched to its entry in a Linux mount table, and which file system types
 * count as local. Fixed text goes through Parse, so the expected answers don't depend on the
 * machine; one test also reads the running system's table. A lookup yields an empty string when no
 * mount covers the path.
 */
#include "XpMountTable_Linux.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// Mounts are listed in the order they were made, so the second /tmp covers the first. The escape
// \040 is octal for a space. The last two lines can't be used: one has no mount fields, the other
// no type after the dash.
const char* const kMountInfo =
    "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "22 21 0:20 / /proc rw,nosuid - proc proc rw\n"
    "23 21 0:30 / /mnt/nfs rw,relatime shared:5 master:2 - nfs4 server:/export rw,vers=4.2\n"
    "24 23 8:2 / /mnt/nfs/inner rw - ext4 /dev/sda2 rw\n"
    "25 21 0:31 / /mnt/space\\040here rw - cifs //server/share rw\n"
    "26 21 0:32 / /tmp rw - tmpfs tmpfs rw\n"
    "27 26 0:33 / /tmp rw - fuse.sshfs host:/ rw\n"
    "not a mount line\n"
    "28 21 0:34 / /broken rw - \n";

TEST(XpMountTableTest, PathBelongsToTheLongestMountPointMountedLast) {
    const XpMountTable table = XpMountTable::Parse(kMountInfo);
    struct Case {
        const char* path;
        const char* type;
        const char* point;
    };
    // Matching goes by whole path components after cleaning: /mnt/nfsish is not below /mnt/nfs,
    // and /mnt/nfs/../local becomes /mnt/local, which only the root covers.
    const Case cases[] = {
        {"/", "ext4", "/"},
        {"/home/user/file", "ext4", "/"},
        {"/proc/self", "proc", "/proc"},
        {"/mnt/nfs", "nfs4", "/mnt/nfs"},
        {"/mnt/nfs/", "nfs4", "/mnt/nfs"},
        {"/mnt/nfs/share/file.txt", "nfs4", "/mnt/nfs"},
        {"/mnt/nfsish/file", "ext4", "/"},
        {"/mnt/nfs/inner/file", "ext4", "/mnt/nfs/inner"},
        {"//mnt///nfs/./x", "nfs4", "/mnt/nfs"},
        {"/mnt/nfs/../local", "ext4", "/"},
        {"/mnt/space here/file", "cifs", "/mnt/space here"},
        {"/tmp/file", "fuse.sshfs", "/tmp"},
        {"/broken/file", "ext4", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(table.FileSystemTypeOf(c.path), c.type);
        EXPECT_EQ(table.MountPointOf(c.path), c.point);
    }
}

TEST(XpMountTableTest, RelativePathIsTakenFromTheWorkingFolder) {
    char* saved = getcwd(nullptr, 0);
    ASSERT_NE(saved, nullptr);
    // The working folder belongs to the whole process, so it is put back before the result is
    // checked.
    ASSERT_EQ(chdir("/proc"), 0);
    const std::string type = XpMountTable::Parse(kMountInfo).FileSystemTypeOf("self/status");
    ASSERT_EQ(chdir(saved), 0);
    free(saved);
    EXPECT_EQ(type, "proc");
}

TEST(XpMountTableTest, EmptyOrUnreadableTableKnowsNoMount) {
    EXPECT_EQ(XpMountTable::Parse("").FileSystemTypeOf("/a"), "");
    EXPECT_EQ(XpMountTable::Parse("").MountPointOf("/a"), "");
    EXPECT_EQ(XpMountTable::Read("/nonexistent/mountinfo").FileSystemTypeOf("/a"), "");
}

TEST(XpMountTableTest, SystemTableHoldsTheRootFolder) {
    EXPECT_NE(XpMountTable::Read("/proc/self/mountinfo").FileSystemTypeOf("/"), "");
    EXPECT_EQ(XpMountTable::ReadSystem().MountPointOf("/"), "/");
}

TEST(XpMountTableTest, OnlyKnownLocalFileSystemTypesAreLocal) {
    for (const char* type : {"ext4", "xfs", "btrfs", "tmpfs", "overlay", "vfat", "exfat", "proc"}) {
        EXPECT_TRUE(XpIsLocalFileSystemType(type)) << type;
    }
    // Types are compared with case, and the empty type of a path without a mount is not local.
    for (const char* type :
         {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "9p", "autofs", "", "EXT4"}) {
        EXPECT_FALSE(XpIsLocalFileSystemType(type)) << type;
    }
}

} // namespace
