/*
 * Unmounts the volumes of a disk on a background thread and brings the outcome to the run loop of
 * the session that asked. A session takes its mount table when it is created, and a disk takes the
 * table from its session. An unmount request reads the table, unmounts the matching volumes and
 * gives the result to the session, which posts it to its loop or holds it until it has one. One
 * mutex guards the table for new sessions, and each session has its own for its loop and held
 * outcomes.
 */
#include "DAMountTable.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex gTableMutex;
std::shared_ptr<DAMountTable> gTable;

std::shared_ptr<DAMountTable> TableInPlace() {
    std::lock_guard<std::mutex> lock(gTableMutex);
    // A table that was set goes before the system's. Sessions keep the one they got here, so a
    // later DASetMountTable changes new sessions only.
    return gTable != nullptr ? gTable : DASystemMountTable();
}

// A slash is refused along with other characters, so text such as "sdb/../sda" cannot lead to a
// different device path.
bool IsDeviceName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

// Unmounts the disk's volumes, the last mounted first, so that a volume mounted inside
// another goes before it.
DAReturn UnmountVolumes(DAMountTable& table, const std::string& name, bool whole) {
    std::vector<DAMountedVolume> volumes;
    if (!table.ReadVolumes(volumes))
        return kDAReturnError;
    std::vector<std::string> mountPoints;
    for (auto volume = volumes.rbegin(); volume != volumes.rend(); ++volume) {
        if (DAVolumeIsOnDisk(*volume, name, whole))
            mountPoints.push_back(volume->mountPoint);
    }
    if (mountPoints.empty())
        return kDAReturnNotMounted;
    // The first failure ends the work: volumes already unmounted stay so, and the remaining ones
    // are not tried. A volume that is already gone maps to success and does not stop the loop.
    for (const std::string& mountPoint : mountPoints) {
        const DAReturn status = DAReturnFromErrno(table.Unmount(mountPoint));
        if (status != kDAReturnSuccess)
            return status;
    }
    return kDAReturnSuccess;
}

} // namespace

class DASession {
public:
    explicit DASession(std::shared_ptr<DAMountTable> table) : table_(std::move(table)) {}

    const std::shared_ptr<DAMountTable>& Table() const { return table_; }

    void Schedule(const std::shared_ptr<RunLoop::ThreadRunLoop>& runLoop) {
        // Held completions are moved out under the lock and delivered after it is released,
        // because Deliver locks the same mutex, which is not recursive.
        std::vector<std::function<void()>> held;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            runLoop_ = runLoop;
            held.swap(held_);
        }
        for (auto& completion : held)
            Deliver(std::move(completion));
    }

    void Unschedule(const std::shared_ptr<RunLoop::ThreadRunLoop>& runLoop) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Naming a loop other than the current one leaves the schedule as it is.
        if (runLoop_.lock() == runLoop)
            runLoop_.reset();
    }

    // Posts the completion to the loop the session is scheduled on, or holds it until the
    // session is scheduled. It runs only while the session is still scheduled there.
    void Deliver(std::function<void()> completion) {
        std::shared_ptr<RunLoop::ThreadRunLoop> runLoop;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            runLoop = runLoop_.lock();
            // Both a session that was never scheduled and one whose loop has gone end up here.
            if (runLoop == nullptr) {
                held_.push_back(std::move(completion));
                return;
            }
        }
        // The posted function holds the session weakly, so waiting in the loop does not keep it
        // alive.
        std::weak_ptr<DASession> session = self_;
        RunLoop::ThreadRunLoop* target = runLoop.get();
        runLoop->Post([session, target, completion = std::move(completion)] {
            const auto alive = session.lock();
            // Checked when the function runs, not when it is posted: a completion still waiting in
            // the loop when the session is unscheduled is dropped, while one delivered after that
            // is held.
            if (alive != nullptr && alive->IsScheduledOn(target))
                completion();
        });
    }

    // Has to come before the first Deliver: with self_ empty, the posted functions would find no
    // session and skip their completions. self_ is read without the mutex, so it is set before the
    // session is shared.
    void SetSelf(const std::shared_ptr<DASession>& self) { self_ = self; }

private:
    bool IsScheduledOn(const RunLoop::ThreadRunLoop* runLoop) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The pointer is only compared, never followed, so the loop need not be alive.
        return runLoop_.lock().get() == runLoop;
    }

    const std::shared_ptr<DAMountTable> table_;
    std::weak_ptr<DASession> self_;
    std::mutex mutex_;
    // Weak: a loop whose thread has ended is no place to deliver to.
    std::weak_ptr<RunLoop::ThreadRunLoop> runLoop_;
    std::vector<std::function<void()>> held_;
};

// Weak towards its session: an outcome held by the session holds the disk.
class DADisk {
public:
    DADisk(const DASessionRef& session, std::string name)
        : session_(session), table_(session->Table()), name_(std::move(name)) {}

    DASessionRef Session() const { return session_.lock(); }
    DAMountTable& Table() const { return *table_; }
    const std::string& Name() const { return name_; }

private:
    const std::weak_ptr<DASession> session_;
    // Held strongly, so the table stays usable even when the session has gone.
    const std::shared_ptr<DAMountTable> table_;
    const std::string name_;
};

void DASetMountTable(std::shared_ptr<DAMountTable> table) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    gTable = std::move(table);
}

DASessionRef DASessionCreate() {
    auto session = std::make_shared<DASession>(TableInPlace());
    session->SetSelf(session);
    return session;
}

void DASessionScheduleWithRunLoop(const DASessionRef& session,
                                  const std::shared_ptr<RunLoop::ThreadRunLoop>& runLoop) {
    if (session != nullptr && runLoop != nullptr)
        session->Schedule(runLoop);
}

void DASessionUnscheduleFromRunLoop(const DASessionRef& session,
                                    const std::shared_ptr<RunLoop::ThreadRunLoop>& runLoop) {
    if (session != nullptr)
        session->Unschedule(runLoop);
}

DADiskRef DADiskCreateFromBSDName(const DASessionRef& session, const char* name) {
    if (session == nullptr || name == nullptr)
        return nullptr;
    std::string text = name;
    const std::string devices = "/dev/";
    // The prefix is optional: "/dev/disk2" and "disk2" name the same disk, and "/dev/" alone
    // leaves an empty name, which is refused.
    if (text.compare(0, devices.size(), devices) == 0)
        text.erase(0, devices.size());
    if (!IsDeviceName(text))
        return nullptr;
    return std::make_shared<DADisk>(session, text);
}

std::string DADiskGetBSDName(const DADiskRef& disk) {
    return disk != nullptr ? disk->Name() : std::string();
}

void DADiskUnmount(const DADiskRef& disk, DADiskUnmountOptions options,
                   DADiskUnmountCallback callback) {
    const DASessionRef session = disk != nullptr ? disk->Session() : nullptr;
    // With no disk, or a disk whose session has gone, the request ends here and the callback is
    // not called.
    if (session == nullptr)
        return;
    const bool whole = (options & kDADiskUnmountOptionWhole) != 0;
    // Detached: an unmount can hang in the kernel, and the thread that asked must stay free
    // to give up waiting. Everything it touches is held by it.
    std::thread([session, disk, whole, callback = std::move(callback)] {
        const DAReturn status = UnmountVolumes(disk->Table(), disk->Name(), whole);
        session->Deliver([disk, status, callback] {
            if (!callback)
                return;
            // The dissenter lives on the stack, so the pointer the callback gets is valid only
            // during the call. Success is told by a null pointer.
            const DADissenter dissenter(status);
            callback(disk, status == kDAReturnSuccess ? nullptr : &dissenter);
        });
    }).detach();
}

DAReturn DADissenterGetStatus(const DADissenter* dissenter) {
    return dissenter != nullptr ? dissenter->status() : kDAReturnSuccess;
}
