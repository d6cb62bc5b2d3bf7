/*
 * Tells whether a folder or file can be reached without letting a dead network volume hold up the
 * check for longer than the given seconds. Paths on other volumes are tested directly; a network
 * path is tested on a thread of its own while check waits on done_. A thread that misses its limit
 * stays in threads_ until the destructor joins it. callLock_ admits one call at a time, and
 * threadLock_ guards threads_, result_ and the setting of done_.
 */
#include "XpFileAvailableChecker.h"

#include <memory>

#include "XpPathUtil.h"

struct XpFileAvailableChecker::Job {
    XpStringT<char> path;
    XpFileAvailableChecker* checker;
    Test test;
};

XpFileAvailableChecker::XpFileAvailableChecker(bool useCache)
    : XpFileAvailableChecker(useCache, XpFileProbe::System()) {}

// Threads left from earlier time-outs may still be inside the probe when a new test starts, so the
// probe must bear concurrent calls.
XpFileAvailableChecker::XpFileAvailableChecker(bool useCache, IXpFileProbe& probe)
    : useCache_(useCache), probe_(probe), done_(false), result_(false) {}

XpFileAvailableChecker::~XpFileAvailableChecker() {
    XpSingleLock call(&callLock_);
    for (;;) {
        XpThread* oldest = nullptr;
        {
            XpSingleLock guard(&threadLock_);
            if (threads_.empty()) {
                break;
            }
            // Oldest first, and removed only after the join: tests still running compare
            // themselves with threads_.back(), which must not be a thread already freed.
            oldest = threads_.front();
        }
        // Joined without the thread lock, which the thread takes when its test ends.
        XpThreadJoinAndFree(oldest);
        XpSingleLock guard(&threadLock_);
        threads_.pop_front();
    }
}

bool XpFileAvailableChecker::IsDirAvailableWithTimeOut(const XpStringT<char>& path,
                                                       unsigned int seconds) {
    return check(path, seconds, Test::Dir);
}

bool XpFileAvailableChecker::IsFileAvailableWithTimeOut(const XpStringT<char>& path,
                                                        unsigned int seconds) {
    return check(path, seconds, Test::File);
}

bool XpFileAvailableChecker::IsFileAvailableNoExtWithTimeOut(const XpStringT<char>& path,
                                                             unsigned int seconds) {
    return check(path, seconds, Test::FileNoExt);
}

void XpFileAvailableChecker::ClearDirCache() {
    XpSingleLock call(&callLock_);
    dirCache_.clear();
}

void XpFileAvailableChecker::ClearFileParentDirCache() {
    XpSingleLock call(&callLock_);
    fileDirCache_.clear();
}

bool XpFileAvailableChecker::check(const XpStringT<char>& path, unsigned int seconds, Test test) {
    XpSingleLock call(&callLock_);
    if (!probe_.IsOnNetworkVolume(path)) {
        return run(test, path);
    }
    // The caches hold only folders whose test timed out, so a hit means unavailable and spares a
    // second wait.
    std::vector<XpStringT<char>>& cache = test == Test::Dir ? dirCache_ : fileDirCache_;
    if (useCache_ && isCovered(cache, path)) {
        return false;
    }
    bool started = false;
    {
        // Held until the thread is listed, so that even a test that ends at once finds itself at
        // the back of threads_. An older thread that ends later is no longer at the back and
        // cannot touch the values reset here.
        XpSingleLock guard(&threadLock_);
        done_.SetOk(false);
        result_ = false;
        auto job = std::make_unique<Job>(Job{path, this, test});
        if (XpThread* thread =
                XpThreadAllocAndBegin(&XpFileAvailableChecker::testThread, job.get())) {
            job.release(); // the thread frees it
            threads_.push_back(thread);
            started = true;
        }
    }
    if (!started) {
        // Without a thread the test runs in the caller, with no time limit.
        return run(test, path);
    }
    if (done_.Lock(seconds) != kXpErrSuccess) {
        if (useCache_) {
            // A file test stores the file's folder, so other files there are refused at once too.
            cache.push_back(test == Test::Dir ? path : XpPathUtil::GetFileDir(path));
        }
        return false;
    }
    XpSingleLock guard(&threadLock_);
    // Joining under the lock cannot deadlock: the thread set done_ while holding this lock and
    // needs it no more once it has let go.
    XpThreadJoinAndFree(threads_.back());
    threads_.pop_back();
    return result_;
}

bool XpFileAvailableChecker::run(Test test, const XpStringT<char>& path) {
    switch (test) {
    case Test::Dir:
        return probe_.IsDirAvailable(path);
    case Test::File:
        return probe_.IsFileAvailable(path);
    case Test::FileNoExt:
        return probe_.IsFileAvailableNoExt(path);
    }
    return false;
}

bool XpFileAvailableChecker::isCovered(const std::vector<XpStringT<char>>& cache,
                                       const XpStringT<char>& path) {
    for (const XpStringT<char>& entry : cache) {
        const int relation = XpPathUtil::CheckPathRelationship(entry, path);
        if (relation == 1 || relation == 2) {
            return true;
        }
    }
    return false;
}

void* XpFileAvailableChecker::testThread(void* argument) {
    const std::unique_ptr<Job> job(static_cast<Job*>(argument));
    XpFileAvailableChecker& checker = *job->checker;
    const bool answer = checker.run(job->test, job->path);
    XpSingleLock guard(&checker.threadLock_);
    // Only the newest thread answers: a late answer of an older check is dropped.
    if (!checker.threads_.empty() && checker.threads_.back()->IsCurrent()) {
        checker.result_ = answer;
        checker.done_.SetOk(true);
    }
    return nullptr;
}
