#pragma once

#include <string>

#include "XpString.h"
#include "XpThread.h"

// Named lock exclusive across processes: a System V semaphore keyed by a file. Among the
// threads of one process it is a recursive mutex, and its owning thread holds the
// semaphore once whatever its recursion. A process that ends while holding it gives it
// back through the system's undo record.
class XpMutex : public XpComboSyncObject {
public:
    // Opens the semaphore keyed by the file or folder at the name, creating an empty file
    // there when nothing exists; a symbolic link or any other kind of item is refused, and
    // then every first lock gives kXpErrThreadSemaphoreMissing.
    explicit XpMutex(const XpStringT<char>& name);
    // Leaves the semaphore as it is: another process may share it.
    ~XpMutex() override;

    using XpComboSyncObject::Lock;
    // Only 0 (one try) and kXpWaitForever are accepted, else kXpErrThreadInvalidArgument.
    // kXpErrThreadBusy when another thread or process holds it and the call did not wait.
    XpError Lock(unsigned int timeout) override;
    // Gives back one recursion of the calling thread; a thread that does not own the lock
    // changes nothing. Returns 0.
    XpError Unlock() override;
    // Takes the semaphore out of the system, for an owner that deletes the key file next:
    // a new file gets a new key, so nobody could reach this semaphore again and it would
    // stay until the machine restarts. Later locks give kXpErrThreadSemaphoreMissing.
    XpError RemoveSemaphore();

private:
    static int openSemaphore(const std::string& name);
    XpError takeSemaphore(bool wait);
    void giveSemaphore();

    XpThreadRecord owner_;
    int semaphoreId_; // negative when no semaphore could be opened
};
