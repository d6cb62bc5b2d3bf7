#pragma once

#include <boost/noncopyable.hpp>

#include "XpThread.h"

// Base of every object that owns one worker thread. The owner starts it once and stops it
// from another thread; a subclass stops it before its own members go away, since the
// thread runs the subclass's threadMain.
class KoWorkThread : private boost::noncopyable {
public:
    KoWorkThread();
    virtual ~KoWorkThread();

    // False when the thread cannot be created or one already runs.
    virtual bool Start();
    // Sets the stop event, then waits for the thread and returns what threadMain returned;
    // 0x8205 when called from the worker itself, which waits for nothing.
    virtual XpError RequestStopAndWaitUntilDone();

private:
    static void* threadProc(void* self);

    XpThread* thread_; // null while no thread runs

protected:
    virtual XpError threadMain() = 0;
    virtual void uninitialize();

    XpManualEvent stopEvent_; // stays set once set
};
