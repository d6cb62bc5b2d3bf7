#pragma once

#include "IIDCPObject.h"
#include "IIdcpCommand.h"
#include "XpSharedPtr.h"
#include "support/IdcpFrameBytes.h"

#include <functional>
#include <string>

class IdcpCommandCreator;

// Writes an object the way the analyser does.
Bytes Save(IIDCPObject& object);

// Decodes one message with the factory, or with a new factory for IDCP "1.0" where the
// message answers no request of the host.
XpSharedPtr<IIdcpCommand> Decode(IdcpCommandCreator& factory, const Bytes& bytes);
XpSharedPtr<IIdcpCommand> Decode(const Bytes& bytes);

// The decoded command as its class; empty when it is of another class.
template <typename Command>
XpSharedPtr<Command> DecodeAs(IdcpCommandCreator& factory, const Bytes& bytes) {
    return XpSharedPtr<Command>(Decode(factory, bytes), XpSharedPtrDetail::tagDynamicCast());
}
template <typename Command>
XpSharedPtr<Command> DecodeAs(const Bytes& bytes) {
    return XpSharedPtr<Command>(Decode(bytes), XpSharedPtrDetail::tagDynamicCast());
}

// "none" when action returns, else the class of what it threw without the namespace
// ("ProhibitedTcptIdException", "out_of_range", ...; "other" for anything else).
std::string ExceptionName(const std::function<void()>& action);
// The text of what action throws; empty when it returns.
std::string ExceptionReason(const std::function<void()>& action);

// ExceptionName of decoding the message.
std::string DecodeOutcome(IdcpCommandCreator& factory, const Bytes& bytes);
std::string DecodeOutcome(const Bytes& bytes);
