/*
 * Plays the mount table in memory, with chosen errors and unmounts that can be made to wait. One
 * mutex guards the changing state, since requests arrive on other threads than the test's. One
 * condition variable serves both waits: held unmounts wait for the release, and the test waits for
 * the count of returned ones.
 */
#include "FakeMountTable.h"

#include <algorithm>
#include <chrono>

FakeMountTable::FakeMountTable(std::vector<DAMountedVolume> volumes,
                               std::map<std::string, int> errors)
    : volumes_(std::move(volumes)), errors_(std::move(errors)) {}

bool FakeMountTable::ReadVolumes(std::vector<DAMountedVolume>& volumes) {
    std::lock_guard<std::mutex> lock(mutex_);
    volumes = volumes_;
    return readable_;
}

int FakeMountTable::Unmount(const std::string& mountPoint) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Recorded before the wait and the error lookup, so held and failing requests are listed too.
    unmounted_.push_back(mountPoint);
    // Waiting gives up the mutex, so the test can still call Release.
    changed_.wait(lock, [this] { return !held_; });
    const auto error = errors_.find(mountPoint);
    const int result = error != errors_.end() ? error->second : 0;
    // After an error the volume stays listed, as it is still mounted.
    if (result == 0) {
        volumes_.erase(std::remove_if(volumes_.begin(), volumes_.end(),
                                      [&](const DAMountedVolume& volume) {
                                          return volume.mountPoint == mountPoint;
                                      }),
                       volumes_.end());
    }
    ++returned_;
    changed_.notify_all();
    return result;
}

void FakeMountTable::SetReadable(bool readable) {
    std::lock_guard<std::mutex> lock(mutex_);
    readable_ = readable;
}

void FakeMountTable::Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

void FakeMountTable::Release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

bool FakeMountTable::WaitForUnmounts(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Failed unmounts count as returned too; false means the time ran out.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return returned_ >= count; });
}

std::vector<std::string> FakeMountTable::Unmounted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unmounted_;
}
