#pragma once

#include "IdbpByeCommand.h"
#include "IdbpHelloCommands.h"
#include "XpSharedPtr.h"

#include <cstdint>

// Makes IDBP commands to send and reads received ones. Holds only its versions, so any
// thread may use it.
class IdbpCommandCreator {
public:
    IdbpCommandCreator(std::uint16_t idbpVersion, std::uint16_t restLikeVersion,
                       std::uint16_t tcptVersion);

    // An empty command of that type carrying the creator's IDBP version.
    XpSharedPtr<IdbpCommand> Create(IdbpCommandType commandType) const;
    // Lists the creator's REST-like and TCPT versions.
    XpSharedPtr<IdbpProxyHelloCommand> CreateProxyHelloCommand() const;
    XpSharedPtr<IdbpByeCommand> CreateByeCommand(ByeReason reason) const;
    // Reads one message; the reader stands just after the protocol type.
    XpSharedPtr<IdbpCommand> Create(IArchiveDeserializer& deserializer) const;

private:
    std::uint16_t idbpVersion_;
    std::uint16_t restLikeVersion_;
    std::uint16_t tcptVersion_;
};
