/*
 * Implements a read-write lock in two kinds over one base. The base runs the protocol under
 * ObjectLock(): it waits until writableFor() or readableFor() agrees, records the hold, and on
 * Unlock() gives one hold back and signals. XpRwLock merely counts readers and cannot tell whose
 * they are; XpRwLockEx keeps a record for each reading thread, which lets a sole reader upgrade
 * and a writer read.
 */
#include "XpThread.h"

#include <algorithm>

void XpThreadRecord::setThreadId(XpNativeThreadID thread) {
    thread_ = thread;
    hasThread_ = true;
}

// thread_ keeps its old value; hasThread_ alone decides whether it still counts.
void XpThreadRecord::clearThreadId() {
    hasThread_ = false;
}

bool XpThreadRecord::isSameThread(XpNativeThreadID thread) const {
    return hasThread_ && XpIsSameNativeThread(thread_, thread);
}

XpRwLockBase::XpRwLockBase() = default;

bool XpRwLockBase::writtenByOther(XpNativeThreadID caller) const {
    return writer_.count > 0 && !writer_.isSameThread(caller);
}

XpError XpRwLockBase::Lock(unsigned int timeout) {
    const XpNativeThreadID caller = XpGetCurrentNativeThreadID();
    XpSingleLock guard(&ObjectLock());
    // Announced before the wait, because readableFor() holds new readers back while this is above
    // zero; otherwise a steady flow of readers could keep a writer out.
    ++waitingWriters_;
    const XpError error =
        WaitUntilReady(XpWaitDeadline(timeout), [&] { return writableFor(caller); });
    --waitingWriters_;
    if (error != kXpErrSuccess) {
        // Readers held back only by this writer must not sleep on.
        if (waitingWriters_ == 0) {
            Signal();
        }
        return error;
    }
    ++writer_.count;
    writer_.setThreadId(caller);
    return kXpErrSuccess;
}

XpError XpRwLockBase::RdLock(unsigned int timeout) {
    const XpNativeThreadID caller = XpGetCurrentNativeThreadID();
    XpSingleLock guard(&ObjectLock());
    const XpError error =
        WaitUntilReady(XpWaitDeadline(timeout), [&] { return readableFor(caller); });
    if (error == kXpErrSuccess) {
        takeRead(caller);
    }
    return error;
}

XpError XpRwLockBase::TryRdLock() {
    return RdLock(0);
}

XpError XpRwLockBase::Unlock() {
    const XpNativeThreadID caller = XpGetCurrentNativeThreadID();
    XpSingleLock guard(&ObjectLock());
    // The write hold goes first. After RdLock() and then Lock() on an XpRwLockEx, the first
    // Unlock() ends the write and the second the read.
    if (writer_.count > 0 && writer_.isSameThread(caller)) {
        if (--writer_.count == 0) {
            writer_.clearThreadId();
        }
    } else {
        releaseRead(caller);
    }
    // While the writer still holds both a read and a write, no other thread could get in, so
    // waking the waiters would be pointless.
    if (!(readsHeld() && writer_.count > 0)) {
        Signal();
    }
    return kXpErrSuccess;
}

XpRwLock::XpRwLock() = default;

// A writer may lock again, but any reader blocks the request, even when the caller is that reader.
bool XpRwLock::writableFor(XpNativeThreadID caller) {
    return readers_ == 0 && !writtenByOther(caller);
}

bool XpRwLock::readableFor(XpNativeThreadID) {
    return writer_.count == 0 && waitingWriters_ == 0;
}

void XpRwLock::takeRead(XpNativeThreadID) {
    ++readers_;
}

void XpRwLock::releaseRead(XpNativeThreadID) {
    if (readers_ > 0) {
        --readers_;
    }
}

bool XpRwLock::readsHeld() const {
    return readers_ > 0;
}

XpRwLockEx::XpRwLockEx() = default;

XpThreadRecord* XpRwLockEx::readRecordOf(XpNativeThreadID caller) {
    const auto found =
        std::find_if(readers_.begin(), readers_.end(),
                     [&](const XpThreadRecord& record) { return record.isSameThread(caller); });
    return found != readers_.end() ? &*found : nullptr;
}

bool XpRwLockEx::writableFor(XpNativeThreadID caller) {
    if (writtenByOther(caller)) {
        return false;
    }
    // The only reader may upgrade to writing.
    return readers_.empty() || (readers_.size() == 1 && readers_.front().isSameThread(caller));
}

bool XpRwLockEx::readableFor(XpNativeThreadID caller) {
    if (writtenByOther(caller)) {
        return false;
    }
    // A thread that already reads goes on reading even while a writer waits: the writer
    // waits for that very thread, so holding it back would lock both for ever.
    return writer_.count > 0 || waitingWriters_ == 0 || readRecordOf(caller) != nullptr;
}

void XpRwLockEx::takeRead(XpNativeThreadID caller) {
    if (writer_.count > 0) {
        // Counted as a further write hold so that unlocks balance: Lock() and RdLock() give 2, and
        // two Unlock() calls bring it to 0.
        ++writer_.count; // the writer's own read request
    } else if (XpThreadRecord* existing = readRecordOf(caller)) {
        ++existing->count;
    } else {
        XpThreadRecord record;
        record.setThreadId(caller);
        record.count = 1;
        readers_.push_back(record);
    }
}

void XpRwLockEx::releaseRead(XpNativeThreadID caller) {
    XpThreadRecord* record = readRecordOf(caller);
    if (record != nullptr && --record->count == 0) {
        // The pointer's distance from data() is the record's index, as the vector's elements are
        // contiguous.
        readers_.erase(readers_.begin() + (record - readers_.data()));
    }
}

bool XpRwLockEx::readsHeld() const {
    return !readers_.empty();
}
