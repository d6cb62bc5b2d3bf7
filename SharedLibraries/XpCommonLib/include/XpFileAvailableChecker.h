#pragma once

#include <deque>
#include <vector>

#include <boost/noncopyable.hpp>

#include "XpFileProbe.h"
#include "XpString.h"
#include "XpThread.h"

// Answers whether a file or folder exists without letting a volume that does not answer
// block the caller: on a volume that is not local the test runs on a short-lived thread
// and the caller gives up after the time limit. With the cache on, the paths that did not
// answer are remembered and later questions about them or anything inside them fail at
// once. Checks of one checker run one after another; the destructor waits for test
// threads that are still hanging.
class XpFileAvailableChecker : private boost::noncopyable {
public:
    explicit XpFileAvailableChecker(bool useCache);
    XpFileAvailableChecker(bool useCache, IXpFileProbe& probe);
    virtual ~XpFileAvailableChecker();

    // Time limits in whole seconds (Lock of XpManualEvent). An unanswered check is false.
    bool IsDirAvailableWithTimeOut(const XpStringT<char>& path, unsigned int seconds);
    bool IsFileAvailableWithTimeOut(const XpStringT<char>& path, unsigned int seconds);
    // Whether the path's folder holds a file whose name begins with the path's name
    // without extension.
    bool IsFileAvailableNoExtWithTimeOut(const XpStringT<char>& path, unsigned int seconds);

    void ClearDirCache();
    void ClearFileParentDirCache();

private:
    enum class Test {
        Dir,
        File,
        FileNoExt
    };
    struct Job;

    bool check(const XpStringT<char>& path, unsigned int seconds, Test test);
    bool run(Test test, const XpStringT<char>& path);
    static bool isCovered(const std::vector<XpStringT<char>>& cache, const XpStringT<char>& path);
    static void* testThread(void* job);

    bool useCache_;
    IXpFileProbe& probe_;
    XpCriticalSection callLock_;
    XpCriticalSection threadLock_;  // guards threads_ and result_
    std::deque<XpThread*> threads_; // started and not yet joined, oldest first
    XpManualEvent done_;            // set by the newest test thread with its answer
    bool result_;
    std::vector<XpStringT<char>> dirCache_;
    std::vector<XpStringT<char>> fileDirCache_;
};
