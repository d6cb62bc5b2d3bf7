#pragma once

#include <deque>

#include <boost/noncopyable.hpp>

#include "KoMessage.h"
#include "XpSharedPtr.h"
#include "XpThread.h"

// Locked first-in-first-out queue of shared messages. Owners that wait for messages wrap
// both operations to keep their message-available event in step, under the same
// (recursive) lock.
class KoMessageQueueHolder : private boost::noncopyable {
public:
    KoMessageQueueHolder();
    virtual ~KoMessageQueueHolder();

    virtual void PostMessage(const XpSharedPtr<KoMessage>& message);
    // An empty pointer when nothing waits.
    virtual XpSharedPtr<KoMessage> PopMessage();

protected:
    XpCriticalSection lock_;
    std::deque<XpSharedPtr<KoMessage>> queue_;
};
