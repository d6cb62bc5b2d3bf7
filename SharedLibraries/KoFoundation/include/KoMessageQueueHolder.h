#pragma once

#include <deque>

#include <boost/noncopyable.hpp>

#include "KoMessage.h"
#include "XpSharedPtr.h"
#include "XpThread.h"

class KoMessageEvent;

// Locked first-in-first-out queue of shared messages. Owners that wait for messages wrap
// both operations with PostAndSignal and PopAndSignal, which keep their message-available
// event in step under the same (recursive) lock.
class KoMessageQueueHolder : private boost::noncopyable {
public:
    KoMessageQueueHolder();
    virtual ~KoMessageQueueHolder();

    virtual void PostMessage(const XpSharedPtr<KoMessage>& message);
    // An empty pointer when nothing waits.
    virtual XpSharedPtr<KoMessage> PopMessage();

protected:
    // The holder's own post and pop, with the event set after them to whether messages wait.
    void PostAndSignal(const XpSharedPtr<KoMessage>& message, KoMessageEvent& messages);
    XpSharedPtr<KoMessage> PopAndSignal(KoMessageEvent& messages);

    XpCriticalSection lock_;
    std::deque<XpSharedPtr<KoMessage>> queue_;
};
