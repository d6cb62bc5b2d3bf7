/*
 * Supplies the mount table of the running Linux system, read from /proc/self/mountinfo and changed
 * through umount2. Failed unmounts come back as errno values, which DAReturnFromErrno folds into
 * the DAReturn codes. The object keeps no state, so each read shows the mounts of that moment.
 */
#include "DAMountTable.h"

#include <sys/mount.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace {

class SystemMountTable final : public DAMountTable {
public:
    bool ReadVolumes(std::vector<DAMountedVolume>& volumes) override {
        std::ifstream file("/proc/self/mountinfo");
        if (!file)
            return false;
        std::ostringstream text;
        text << file.rdbuf();
        volumes = ParseMountInfo(text.str());
        return true;
    }

    int Unmount(const std::string& mountPoint) override {
        // errno is read only after a failure, and UMOUNT_NOFOLLOW refuses a mount point that is a
        // symbolic link.
        return umount2(mountPoint.c_str(), UMOUNT_NOFOLLOW) == 0 ? 0 : errno;
    }
};

} // namespace

std::shared_ptr<DAMountTable> DASystemMountTable() {
    return std::make_shared<SystemMountTable>();
}

DAReturn DAReturnFromErrno(int error) {
    switch (error) {
    case 0:
    case EINVAL: // no longer a mount point
    case ENOENT:
        return kDAReturnSuccess;
    case EBUSY:
        return kDAReturnBusy;
    case EPERM:
        return kDAReturnNotPrivileged;
    case EACCES:
        return kDAReturnNotPermitted;
    default:
        return kDAReturnError;
    }
}
