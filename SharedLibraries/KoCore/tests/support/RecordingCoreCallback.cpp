/*
 * Plays the controller's host for tests. A test queues download outcomes and sets one-shot
 * switches, the controller's calls use these up while appending to recorded lists, and the Wait
 * functions block the test until a list is long enough. One mutex guards script, switches and
 * lists, and each append signals changed_ so that a waiting test looks at its count again. The
 * getters return copies, which stay valid while further reports arrive.
 */
#include "RecordingCoreCallback.h"

#include <chrono>
#include <stdexcept>

namespace {

// Bounds both the tests' waits and a held download, so a missing report or release ends in a
// failed check instead of a hang.
constexpr std::chrono::seconds kPatience(10);

} // namespace

void RecordingCoreCallback::ScriptDownload(Download outcome,
                                           const std::vector<unsigned char>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    downloads_.push_back(ScriptedDownload{outcome, bytes});
}

void RecordingCoreCallback::HoldNextDownload() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdNextDownload_ = true;
    // A release left over from an earlier hold would let the next download straight through. For
    // the same reason a release made before this call is forgotten: hold first, then release.
    heldDownloadReleased_ = false;
}

void RecordingCoreCallback::ReleaseHeldDownload() {
    std::lock_guard<std::mutex> lock(mutex_);
    heldDownloadReleased_ = true;
    changed_.notify_all();
}

void RecordingCoreCallback::ThrowOnNextErrorReport() {
    std::lock_guard<std::mutex> lock(mutex_);
    throwOnNextErrorReport_ = true;
}

void RecordingCoreCallback::RunInNextDownload(const std::function<void()>& action) {
    std::lock_guard<std::mutex> lock(mutex_);
    nextDownloadAction_ = action;
}

std::vector<RecordingCoreCallback::CoreStatus> RecordingCoreCallback::Statuses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
}

std::vector<RecordingCoreCallback::ErrorReport> RecordingCoreCallback::Errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
}

std::vector<std::string> RecordingCoreCallback::DownloadUrls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return downloadUrls_;
}

bool RecordingCoreCallback::WaitForDownloads(std::size_t count) const {
    return waitUntil([&] { return downloadUrls_.size() >= count; });
}

bool RecordingCoreCallback::WaitForErrors(std::size_t count) const {
    return waitUntil([&] { return errors_.size() >= count; });
}

bool RecordingCoreCallback::WaitForStatuses(std::size_t count) const {
    return waitUntil([&] { return statuses_.size() >= count; });
}

void RecordingCoreCallback::OnCoreNotifyStatus(CoreStatus status) {
    std::lock_guard<std::mutex> lock(mutex_);
    statuses_.push_back(status);
    changed_.notify_all();
}

void RecordingCoreCallback::OnCoreNotifyError(CoreError error, int deviceResultCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.push_back(ErrorReport{error, deviceResultCode});
    changed_.notify_all();
    // The report is stored and signalled before the throw, so WaitForErrors counts it too. The
    // switch is cleared first because only one report is to fail.
    if (throwOnNextErrorReport_) {
        throwOnNextErrorReport_ = false;
        throw std::runtime_error("error report refused");
    }
}

void RecordingCoreCallback::OnCoreNotifyDownloadProgress(const CoreDLProgress& progress) {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.push_back(progress);
    changed_.notify_all();
}

// Both outputs stay as the caller set them.
void RecordingCoreCallback::ResolveHttpProxy(const std::string&, unsigned int, std::string&,
                                             unsigned int&) {}

std::vector<IKoCoreControllerCallback::CoreDLProgress> RecordingCoreCallback::Progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

bool RecordingCoreCallback::GetHttpData(const std::string& url,
                                        XpSharedPtr<std::vector<unsigned char>>& data) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Recorded before the action and the hold, so WaitForDownloads(1) returns while that first
    // download is still held inside this call.
    downloadUrls_.push_back(url);
    changed_.notify_all();
    std::function<void()> action;
    // Swapping with an empty function takes the action out of the member, so it runs for one
    // download only.
    action.swap(nextDownloadAction_);
    if (action) {
        // The action may call this object's own methods, which lock the same non-recursive mutex;
        // keeping it locked here would deadlock.
        lock.unlock();
        action();
        lock.lock();
    }
    if (holdNextDownload_) {
        holdNextDownload_ = false;
        // Waiting gives up the mutex, which lets ReleaseHeldDownload in. When the time runs out
        // the download simply goes on.
        changed_.wait_for(lock, kPatience, [&] { return heldDownloadReleased_; });
    }
    // The script is read only now, so an outcome queued by the action or during the hold still
    // counts for this download.
    if (downloads_.empty()) {
        return false;
    }
    const ScriptedDownload download = downloads_.front();
    downloads_.pop_front();
    switch (download.outcome) {
    // The bytes are copied into the caller's vector, so data must already point to one.
    case Download::Answer:
        *data = download.bytes;
        return true;
    case Download::Throw:
        throw std::runtime_error("download failed hard");
    case Download::Refuse:
        break;
    }
    return false;
}

bool RecordingCoreCallback::waitUntil(const std::function<bool()>& reached) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested under the mutex and before any sleeping, so a count reached earlier
    // returns true at once.
    return changed_.wait_for(lock, kPatience, reached);
}
