/*
 * Finds the mount that holds a path by comparing its components with the mount points in mountinfo
 * text. Parse fills mounts_ in line order, and mountOf searches it for both public lookups, where
 * that order decides between equal mount points. XpIsLocalFileSystemType then checks a type
 * against a fixed set of names.
 */
#include "XpMountTable_Linux.h"

#include "XpNeverDestroyed.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

// mountinfo writes space, tab, line feed and backslash in paths as three octal digits.
std::string unescape(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // In "a\040b" the digits 0, 4, 0 give 0 * 64 + 4 * 8 + 0 = 32, a space, and i skips past
        // them: "a b". A backslash without three octal digits after it stays as it is.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            text.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                             (field[i + 3] - '0')));
            i += 3;
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

std::string workingFolder() {
    std::string buffer(4096, '\0');
    while (getcwd(&buffer[0], buffer.size()) == nullptr) {
        // ERANGE means the buffer is too small and is doubled; after another failure the root
        // serves as the base for relative paths.
        if (errno != ERANGE) {
            return "/";
        }
        buffer.resize(buffer.size() * 2);
    }
    // c_str ends the copy at the terminator; returning buffer itself would carry its trailing
    // zeros along.
    return buffer.c_str();
}

// Absolute path with "." and ".." resolved by text and repeated "/" collapsed, as a list
// of components.
std::vector<std::string> components(const std::string& path) {
    const std::string absolute =
        (!path.empty() && path[0] == '/') ? path : workingFolder() + "/" + path;
    std::vector<std::string> parts;
    std::istringstream stream(absolute);
    std::string part;
    // "/a//b/./../c" gives "a" and "c", and a ".." at the root is dropped. "/" gives an empty
    // list, which holds accepts for every path.
    while (std::getline(stream, part, '/')) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else {
            parts.push_back(part);
        }
    }
    return parts;
}

// Whether the mount point's components begin the path's.
bool holds(const std::vector<std::string>& point, const std::vector<std::string>& path) {
    // Whole components are compared, so "/mnt/a" does not hold "/mnt/ab". The size check keeps
    // std::equal from reading past the end of path.
    return point.size() <= path.size() && std::equal(point.begin(), point.end(), path.begin());
}

} // namespace

XpMountTable XpMountTable::Read(const std::string& mountInfoPath) {
    std::ifstream stream(mountInfoPath);
    // Read to the end and not by size, because files under /proc report a size of 0. A file that
    // cannot be opened gives an empty text.
    const std::string text((std::istreambuf_iterator<char>(stream)),
                           std::istreambuf_iterator<char>());
    return Parse(text);
}

XpMountTable XpMountTable::ReadSystem() {
    return Read("/proc/self/mountinfo");
}

XpMountTable XpMountTable::Parse(const std::string& mountInfoText) {
    // A line: id, parent id, major:minor, root, mount point, options, optional fields,
    // "-", file system type, source, super options.
    XpMountTable table;
    std::istringstream lines(mountInfoText);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        // Splitting at white space works because paths have theirs escaped; unescape must
        // therefore come after it.
        std::vector<std::string> words{std::istream_iterator<std::string>(fields),
                                       std::istream_iterator<std::string>()};
        // The number of optional fields varies, so the type is found from the "-". In "36 35 8:1 /
        // /mnt rw shared:1 - ext4 /dev/sda1 rw" it has index 7, the mount point index 4 and the
        // type index 8. Without a separator the distance to the end is 0 and the line is skipped.
        const auto separator = std::find(words.begin(), words.end(), "-");
        if (words.size() < 5 || separator - words.begin() < 6 || words.end() - separator < 2) {
            continue;
        }
        table.mounts_.push_back({unescape(words[4]), *(separator + 1)});
    }
    return table;
}

const XpMountTable::Mount* XpMountTable::mountOf(const std::string& path) const {
    const std::vector<std::string> target = components(path);
    std::size_t bestLength = 0;
    const Mount* best = nullptr;
    for (const Mount& mount : mounts_) {
        const std::vector<std::string> point = components(mount.point);
        // For "/mnt/a/f" the points "/", "/mnt" and "/mnt/a" have lengths 0, 1 and 2, so the last
        // wins. With equal lengths, >= picks the later line, whose mount covers the earlier one.
        if (holds(point, target) && (best == nullptr || point.size() >= bestLength)) {
            best = &mount;
            bestLength = point.size();
        }
    }
    // Points into mounts_, so it is valid only while the table lives unchanged; the public lookups
    // copy the text out, which lets them be called on a temporary table.
    return best;
}

std::string XpMountTable::FileSystemTypeOf(const std::string& path) const {
    const Mount* mount = mountOf(path);
    return mount == nullptr ? std::string() : mount->type;
}

std::string XpMountTable::MountPointOf(const std::string& path) const {
    const Mount* mount = mountOf(path);
    return mount == nullptr ? std::string() : mount->point;
}

bool XpIsLocalFileSystemType(const std::string& type) {
    // Library threads may still check volumes while the process exits.
    static const XpNeverDestroyed<std::set<std::string>> local(std::set<std::string>{
        // disks and images
        "ext2",
        "ext3",
        "ext4",
        "xfs",
        "btrfs",
        "f2fs",
        "jfs",
        "reiserfs",
        "nilfs2",
        "bcachefs",
        "zfs",
        "vfat",
        "msdos",
        "exfat",
        "ntfs",
        "ntfs3",
        "fuseblk",
        "hfs",
        "hfsplus",
        "iso9660",
        "udf",
        "squashfs",
        "erofs",
        // memory and layers
        "tmpfs",
        "ramfs",
        "overlay",
        "devtmpfs",
        // the kernel's own
        "proc",
        "sysfs",
        "devpts",
        "cgroup",
        "cgroup2",
        "mqueue",
        "hugetlbfs",
        "debugfs",
        "tracefs",
        "securityfs",
        "configfs",
        "pstore",
        "bpf",
        "efivarfs",
        "binfmt_misc",
        "fusectl",
    });
    // The whole name must match: "fuseblk" is local, while "fuse.sshfs" is not in the set and
    // gives false.
    return local.Get().count(type) != 0;
}
