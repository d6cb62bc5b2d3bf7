/*
 * Holds the body of a Disconnect command, which is nothing but a 32-bit id; Load passes it through
 * SetId, so a received 0 is refused too.
 */
#include "TcptCommandMessageBody.h"

#include "IdcpLog.h"
#include "TcptBodyRules.h"

TcptCommandMessageBody_Disconnect::TcptCommandMessageBody_Disconnect() : id_(0) {}

void TcptCommandMessageBody_Disconnect::Save(IArchiveSerializer& serializer) {
    serializer.SetUint32(id_);
}

void TcptCommandMessageBody_Disconnect::Load(IArchiveDeserializer& deserializer) {
    SetId(deserializer.GetUint32());
}

std::uint32_t TcptCommandMessageBody_Disconnect::GetMessageBodyLength() const {
    // Has to match the single 32-bit value that Save writes; a field added there must be counted
    // here.
    return 4;
}

// Throws on 0 before the assignment, so the previous id survives.
void TcptCommandMessageBody_Disconnect::SetId(std::uint32_t value) {
    if (value == 0) {
        IdcpLog::Error("TCPT Disconnect SetID is 0");
        TcptBodyRules::ThrowIdIsZero(TCPT_COMMAND_TYPE_DISCONNECT);
    }
    id_ = value;
}

std::uint32_t TcptCommandMessageBody_Disconnect::GetId() const {
    return id_;
}
