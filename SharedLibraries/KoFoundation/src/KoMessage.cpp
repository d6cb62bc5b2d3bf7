/*
 * Stores a message's identifier and a shared pointer to its arguments, and hands both back
 * unchanged.
 */
#include "KoMessage.h"

KoMessage::KoMessage(int32_t messageId, const XpSharedPtr<ArgMap>& args)
    : messageId_(messageId), args_(args) {}

KoMessage::~KoMessage() = default;

int32_t KoMessage::GetMessageId() const {
    return messageId_;
}

const XpSharedPtr<KoMessage::ArgMap>& KoMessage::GetArgs() const {
    return args_;
}
