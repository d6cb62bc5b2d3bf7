/*
 * Reads one JSON object from a file and changes one member of it by lock, read, rewrite and
 * rename. The parent folders are made first because the lock file lives beside the data file. The
 * lock is then held from before the read until after the rename; otherwise two writers could start
 * from the same old object and one change would be lost. readObject serves readers and writers
 * alike and tells a missing file, which a writer may start afresh, from an unreadable one, which
 * it must leave alone.
 */
#include "PreferencesFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace Preferences {
namespace {

constexpr auto kLockLimit = std::chrono::seconds(1);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

enum class FileState {
    Missing,
    Unreadable,
    Read
};

FileState readObject(const std::string& path, nlohmann::json& object) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
    }
    std::string text;
    char block[4096];
    ssize_t count = 0;
    // A read cut short by a signal gives -1 with EINTR: nothing is appended and the loop tries
    // again. Zero is the end of the file.
    while ((count = read(fd, block, sizeof block)) != 0) {
        if (count < 0 && errno != EINTR) {
            close(fd);
            return FileState::Unreadable;
        }
        if (count > 0) {
            text.append(block, static_cast<std::size_t>(count));
        }
    }
    close(fd);
    // With exceptions switched off, bad JSON gives a discarded value, which is not an object. An
    // empty file therefore counts as Unreadable, not Missing.
    object = nlohmann::json::parse(text, nullptr, false);
    return object.is_object() ? FileState::Read : FileState::Unreadable;
}

// Creates the missing folders of the path's parent with mode 0700.
bool makeParentFolders(const std::string& path) {
    // The search starts at 1 to skip the root. "/home/u/app.json" tries "/home" and "/home/u"; the
    // last part has no slash after it and is never made a folder.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

// Holds an exclusive lock on "<file>.lock" for its lifetime. Writers wait for each other a
// bounded time; readers need no lock because the file is only ever replaced whole.
class WriterLock {
public:
    explicit WriterLock(const std::string& path)
        : fd_(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ < 0) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kLockLimit;
        // flock has no time-out of its own, so a non-blocking attempt is repeated every 10 ms
        // until the deadline.
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= deadline) {
                close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(kLockRetry);
        }
    }
    // Closing the descriptor releases the lock. The lock file itself stays: if it were removed,
    // one writer could hold the old file while another locked a new one of the same name.
    ~WriterLock() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    // write may take only part of the text, so the next call continues from the bytes already
    // accepted.
    while (written < text.size()) {
        const ssize_t count = write(fd, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

bool replaceFile(const std::string& path, const std::string& text) {
    // The temporary file sits in the same folder because rename cannot cross file systems.
    // mkostemp fills in the X characters in place, hence the writable, NUL-terminated copy.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The data is flushed before the rename, so that the final name is not given to contents still
    // waiting to reach the disk.
    const bool written = writeAll(fd, text) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (written && closed && rename(name.data(), path.c_str()) == 0) {
        return true;
    }
    unlink(name.data());
    return false;
}

} // namespace

std::optional<nlohmann::json> ReadPreferencesFile(const std::string& path) {
    nlohmann::json object;
    if (readObject(path, object) != FileState::Read) {
        return std::nullopt;
    }
    return object;
}

bool UpdatePreferencesFile(const std::string& path, const std::string& key,
                           const nlohmann::json& value) {
    if (!makeParentFolders(path)) {
        return false;
    }
    const WriterLock lock(path);
    if (!lock.Held()) {
        return false;
    }
    nlohmann::json object = nlohmann::json::object();
    const FileState state = readObject(path, object);
    if (state == FileState::Unreadable) {
        return false;
    }
    if (state == FileState::Missing) {
        object = nlohmann::json::object();
    }
    object[key] = value;
    std::string text;
    // Serialising comes before any temporary file is made, so a failure here leaves the stored
    // file as it was.
    try {
        text = object.dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return false; // a text that is not UTF-8
    }
    return replaceFile(path, text);
}

} // namespace Preferences
