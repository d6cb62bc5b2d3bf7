/*
 * Creates a unique folder, then tries to mount a tmpfs over it; a refused mount is recorded rather
 * than thrown.
 */
#include "SmallVolume.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

SmallVolume::SmallVolume(const std::string& size) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "XpCommonLibVolume.XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern then holds the real path.
    if (mkdtemp(&pattern[0]) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
    const std::string options = "size=" + size + ",mode=0755";
    if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        failure_ = std::string("mounting a tmpfs is not permitted here: ") + strerror(errno);
    }
}

SmallVolume::~SmallVolume() {
    if (mounted_) {
        // Lazy detach works even with files still open; a mount point itself cannot be removed.
        umount2(path_.c_str(), MNT_DETACH);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
