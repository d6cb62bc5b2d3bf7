#pragma once

#include "IArchiveDeserializer.h"
#include "TcptCommands.h"
#include "XpSharedPtr.h"
#include "XpString.h"

#include <cstdint>
#include <vector>

// Makes TCPT commands to send and reads received ones. Holds only its version, which
// never changes, so any thread may use it.
class TcptCommandCreator {
public:
    explicit TcptCommandCreator(std::uint16_t tcptVersion);

    // An empty command of that type carrying the creator's TCPT version.
    XpSharedPtr<TcptCommand> Create(TcptCommandType commandType) const;
    // Reads one message; the reader stands just after the protocol type.
    XpSharedPtr<TcptCommand> Create(IArchiveDeserializer& deserializer) const;

    XpSharedPtr<TcptConnectCommand> CreateConnectCommand(std::uint32_t id, std::uint16_t port,
                                                         const XpStringT<char>& hostName) const;
    // Carries a copy of data.
    XpSharedPtr<TcptSendDataCommand>
    CreateSendDataCommand(std::uint32_t id, const std::vector<unsigned char>& data) const;
    // Carries the data themselves, without a copy.
    XpSharedPtr<TcptSendDataCommand> CreateSendDataCommand(std::uint32_t id,
                                                           std::vector<unsigned char>&& data) const;
    // No data; the reason is judged against the status.
    XpSharedPtr<TcptNotifyCommand> CreateNotifyCommand(std::uint32_t id, std::uint16_t status,
                                                       TcptNotifyReason reason) const;

private:
    std::uint16_t tcptVersion_;
};
