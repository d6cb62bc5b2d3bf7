#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <boost/noncopyable.hpp>

#include "XpThread.h"

// A wait on several objects at once. The waiter listens to every object; an object that
// signals counts up the caller's wake-up semaphore (count 0, no maximum, one per wait), so
// a signal that comes between the tries and the wait is not lost. The wait happens in the
// constructor; the objects must outlive it.
class XpMultiWaiterBase : private boost::noncopyable {
public:
    virtual ~XpMultiWaiterBase();

    // Called by the objects listened to when they signal.
    void WakeUp();
    // 0 when the wait succeeded; kXpErrThreadBusy when the time-out passed;
    // kXpErrThreadInvalidArgument for an empty list or a null object.
    XpError GetError() const;

protected:
    XpMultiWaiterBase(bool autoUnlock, XpSemaphore& wakeUp);

    // Runs tryObjects until it reports success, waiting on the wake-up semaphore between
    // rounds until the time-out passes; the time-out bounds the whole wait.
    void Wait(const std::vector<XpComboSyncObject*>& objects, unsigned int timeout,
              const std::function<bool()>& tryObjects);

    bool autoUnlock_;

private:
    XpSemaphore* wakeUp_;
    XpError error_;
};

// Waits for the first of several objects that can be taken. Objects are tried in index
// order, so a lower index wins when several are ready (a stop event passed first wins over
// waiting work).
class XpMultiLockOne : public XpMultiWaiterBase {
public:
    XpMultiLockOne(bool autoUnlock, const std::vector<XpComboSyncObject*>& objects,
                   XpSemaphore& wakeUp, unsigned int timeout);
    XpMultiLockOne(bool autoUnlock, XpComboSyncObject* first, XpComboSyncObject* second,
                   XpSemaphore& wakeUp, unsigned int timeout);
    // Gives the object taken back only when auto-unlock was asked for.
    ~XpMultiLockOne() override;

    // Zero-based index of the object taken; -1 when none was.
    std::int32_t GetLockedIndex() const;

private:
    std::int32_t lockedIndex_;
    XpComboSyncObject* lockedObject_;
};

// Waits until every object is taken. A failed wait keeps the objects already taken; the
// indices say which.
class XpMultiLockAll : public XpMultiWaiterBase {
public:
    XpMultiLockAll(bool autoUnlock, const std::vector<XpComboSyncObject*>& objects,
                   XpSemaphore& wakeUp, unsigned int timeout);
    XpMultiLockAll(bool autoUnlock, XpComboSyncObject* first, XpComboSyncObject* second,
                   XpSemaphore& wakeUp, unsigned int timeout);
    // Gives every object taken back, in the order taken, only when auto-unlock was asked for.
    ~XpMultiLockAll() override;

    // Indices of the objects taken, in the order they were taken.
    const std::vector<std::int32_t>& GetLockedIndice() const;

private:
    std::vector<std::int32_t> lockedIndices_;
    std::vector<XpComboSyncObject*> lockedObjects_;
};
