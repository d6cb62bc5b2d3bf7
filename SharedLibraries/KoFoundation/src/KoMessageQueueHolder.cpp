/*
 * Keeps shared messages first in, first out under one lock. The signalling variants change the
 * queue and set the caller's event under that same lock, so the event agrees with the queue.
 */
#include "KoMessageQueueHolder.h"

#include "KoMessageLoop.h"

KoMessageQueueHolder::KoMessageQueueHolder() = default;

KoMessageQueueHolder::~KoMessageQueueHolder() = default;

void KoMessageQueueHolder::PostMessage(const XpSharedPtr<KoMessage>& message) {
    XpSingleLock lock(&lock_);
    queue_.push_back(message);
}

XpSharedPtr<KoMessage> KoMessageQueueHolder::PopMessage() {
    XpSingleLock lock(&lock_);
    if (queue_.empty()) {
        return XpSharedPtr<KoMessage>();
    }
    XpSharedPtr<KoMessage> front = queue_.front();
    queue_.pop_front();
    return front;
}

void KoMessageQueueHolder::PostAndSignal(const XpSharedPtr<KoMessage>& message,
                                         KoMessageEvent& messages) {
    XpSingleLock lock(&lock_);
    // Qualified, because an override such as KoLogger's calls PostAndSignal and would recurse
    // endlessly. It takes lock_ again on the same thread.
    KoMessageQueueHolder::PostMessage(message);
    messages.Set(true);
}

XpSharedPtr<KoMessage> KoMessageQueueHolder::PopAndSignal(KoMessageEvent& messages) {
    XpSingleLock lock(&lock_);
    XpSharedPtr<KoMessage> message = KoMessageQueueHolder::PopMessage();
    messages.Set(!queue_.empty());
    return message;
}
