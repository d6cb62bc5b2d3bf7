/*
 * Marks a running program by a write lock on a whole lock file, tied to one open of that file.
 * Acquiring opens the file and tries the lock without waiting, and the object then owns the
 * descriptor until it is destroyed. The check uses a descriptor of its own and only asks.
 */
#include "InstanceLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace GroupContainer {
namespace {

// Open-file-description locks rather than flock: a holder can be found with F_OFD_GETLK
// without taking the lock, so a check never makes a starting holder fail.
struct flock wholeFileWriteLock() {
    // The zeroed start and length cover the whole file, and these lock commands require l_pid to
    // be zero.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

int lockControl(int descriptor, int command, struct flock& lock) {
    int result = 0;
    do {
        result = fcntl(descriptor, command, &lock);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(const std::string& lockFile) {
    // O_CLOEXEC matters here: a descriptor inherited by a started program would keep the lock
    // after this object is gone.
    const int descriptor = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        return nullptr;
    }
    struct flock lock = wholeFileWriteLock();
    if (lockControl(descriptor, F_OFD_SETLK, lock) != 0) {
        close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(descriptor));
}

bool InstanceLock::IsHeld(const std::string& lockFile) {
    const int descriptor = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        return false;
    }
    struct flock lock = wholeFileWriteLock();
    // F_OFD_GETLK sets l_type to F_UNLCK when nothing stands in the way; otherwise it describes
    // the conflicting lock.
    const bool held = lockControl(descriptor, F_OFD_GETLK, lock) == 0 && lock.l_type != F_UNLCK;
    close(descriptor);
    return held;
}

InstanceLock::InstanceLock(int descriptor) : descriptor_(descriptor) {}

InstanceLock::~InstanceLock() {
    // Closing the descriptor gives up the lock; the file itself stays.
    close(descriptor_);
}

} // namespace GroupContainer
