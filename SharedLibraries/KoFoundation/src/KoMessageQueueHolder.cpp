#include "KoMessageQueueHolder.h"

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
