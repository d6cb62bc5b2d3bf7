#pragma once

#include "IIDCPObject.h"
#include "IIdcpCommand.h"
#include "XpSharedPtr.h"
#include "support/IdcpGoldenFrames.h"

#include <functional>
#include <string>

class IdcpCommandCreator;

// Writes an object the way the analyser does.
Bytes Save(IIDCPObject& object);

// Decodes one message with the factory.
XpSharedPtr<IIdcpCommand> Decode(IdcpCommandCreator& factory, const Bytes& bytes);

template <typename Command>
XpSharedPtr<Command> DecodeAs(IdcpCommandCreator& factory, const Bytes& bytes)
{
    return XpSharedPtr<Command>(Decode(factory, bytes), XpSharedPtrDetail::tagDynamicCast());
}

// "none" when action returns, else the class of what it threw without the namespace
// ("ProhibitedTcptIdException", "out_of_range", ...; "other" for anything else).
std::string ExceptionName(const std::function<void()>& action);
