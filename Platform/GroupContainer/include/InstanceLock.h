#pragma once

#include <memory>
#include <string>

namespace GroupContainer {

// Tells the other processes of the group that a program runs: it holds an exclusive lock
// on a lock file for as long as the object lives, and the lock goes with the process
// however it ends. Looking for the holder never takes the lock.
class InstanceLock {
public:
    // The lock, or null when another holder has it or the file cannot be opened.
    static std::unique_ptr<InstanceLock> TryAcquire(const std::string& lockFile);
    // Whether some holder has the lock now; a file that does not exist is not held.
    static bool IsHeld(const std::string& lockFile);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int descriptor);
    int descriptor_;
};

} // namespace GroupContainer
