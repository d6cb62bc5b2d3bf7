#pragma once

#include "IdcpCommandTypes.h"
#include "IdcpExceptions.h"
#include "XpSharedPtr.h"

#include <string>

// How the protocol creators hand out a command they have just made as its concrete class:
// a command of another class is refused, never passed on as an empty pointer.
namespace IdcpMadeCommand {

inline std::string failureReason(IdbpCommandType commandType) {
    return IDCP::FailToCreateCommandException::CreateReasonStringIdbpCommand(commandType);
}

inline std::string failureReason(TcptCommandType commandType) {
    return IDCP::FailToCreateCommandException::CreateReasonStringTcptCommand(commandType);
}

inline std::string failureReason(RestLikeCommandType commandType) {
    return IDCP::FailToCreateCommandException::CreateReasonStringRestLikeCommand(commandType);
}

// A new command of the concrete class, made to be sent (no header) or for a header read
// from the wire, handed out as its family's class.
template <typename Command, typename Family, typename Header>
XpSharedPtr<Family> New(const Header* header) {
    return XpSharedPtr<Family>(header != nullptr ? new Command(*header) : new Command());
}

template <typename Command, typename Made, typename CommandType>
XpSharedPtr<Command> As(const XpSharedPtr<Made>& command, CommandType commandType) {
    XpSharedPtr<Command> concrete(command, XpSharedPtrDetail::tagDynamicCast());
    if (concrete.get() == nullptr)
        throw IDCP::FailToCreateCommandException(failureReason(commandType));
    return concrete;
}

} // namespace IdcpMadeCommand
