#include "XpMutex.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "XpErrno_Linux.h"

namespace {

constexpr int kProjectId = '1';
constexpr int kPermissions = 0666;
constexpr mode_t kKeyFileMode = 0644;
constexpr auto kInitialisationLimit = std::chrono::seconds(1);
constexpr auto kInitialisationPoll = std::chrono::milliseconds(5);

// Opens the key file without following a symbolic link; a missing one is created, alone
// (O_EXCL), so nothing another user put there is taken over. O_NONBLOCK keeps a FIFO from
// blocking the open; only files and folders are accepted.
int openKeyFile(const std::string& name) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = open(name.c_str(),
                      O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      kKeyFileMode);
            if (fd < 0 && errno == EEXIST) {
                continue; // made by someone else in between
            }
        }
        if (fd < 0) {
            return -1;
        }
        struct stat status {};
        if (fstat(fd, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) {
            close(fd);
            return -1;
        }
        return fd;
    }
    return -1;
}

// The key of the file that is open: ftok reads the descriptor's own entry, so a link
// swapped in at the name after the open cannot change the key.
key_t keyOf(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ftok(self.c_str(), kProjectId);
}

// A new set starts at 0 and its creator raises it to 1 right after; the first semop sets
// the set's operation time, which tells an opener that the set is ready.
void waitUntilInitialised(int id) {
    const auto deadline = std::chrono::steady_clock::now() + kInitialisationLimit;
    for (;;) {
        semid_ds status{};
        if (semctl(id, 0, IPC_STAT, &status) != 0 || status.sem_otime != 0 ||
            std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(kInitialisationPoll);
    }
}

int semaphoreOperation(int id, short change, short flags) {
    sembuf operation{0, change, flags};
    int result = 0;
    do {
        result = semop(id, &operation, 1);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

int XpMutex::openSemaphore(const std::string& name) {
    const int fd = openKeyFile(name);
    if (fd < 0) {
        return -1;
    }
    const key_t key = keyOf(fd);
    close(fd);
    if (key == -1) {
        return -1;
    }
    int id = semget(key, 1, kPermissions);
    if (id >= 0) {
        waitUntilInitialised(id);
        return id;
    }
    id = semget(key, 1, IPC_CREAT | IPC_EXCL | kPermissions);
    if (id >= 0) {
        // Without undo: the free state must outlive this process.
        if (semaphoreOperation(id, 1, 0) != 0) {
            return -1;
        }
        return id;
    }
    id = semget(key, 1, kPermissions);
    if (id >= 0) {
        waitUntilInitialised(id);
    }
    return id;
}

XpError XpMutex::takeSemaphore(bool wait) {
    if (semaphoreId_ < 0) {
        return kXpErrThreadSemaphoreMissing;
    }
    if (semaphoreOperation(semaphoreId_, -1, SEM_UNDO | (wait ? 0 : IPC_NOWAIT)) == 0) {
        return kXpErrSuccess;
    }
    const int error = errno;
    // EIDRM: removed while waiting; EINVAL: removed before the call.
    if (error == EINVAL) {
        return kXpErrThreadSemaphoreMissing;
    }
    return XpThreadErrorFromErrno(error, {EAGAIN, EIDRM}, kXpErrThreadFailed);
}

XpError XpMutex::RemoveSemaphore() {
    if (semaphoreId_ < 0) {
        return kXpErrThreadSemaphoreMissing;
    }
    return semctl(semaphoreId_, 0, IPC_RMID) == 0 ? kXpErrSuccess : kXpErrThreadFailed;
}

void XpMutex::giveSemaphore() {
    if (semaphoreId_ >= 0) {
        semaphoreOperation(semaphoreId_, 1, SEM_UNDO);
    }
}
