#pragma once

#include "IdbpCommand.h"

// Ends the exchange, from either side, with a reason.
class IdbpByeCommand : public IdbpCommandWithBody<IdbpCommand, IdbpCommandMessageBody_Bye> {
public:
    IdbpByeCommand();
    explicit IdbpByeCommand(const IdbpMessageHeader& receivedHeader);

    const XpStringT<char>& GetCommandName() const override;
    IdbpCommandType GetIdbpCommandType() const override;

    std::uint32_t GetCode() const;
    ByeReason GetByeReason() const;
    const std::vector<unsigned char>& GetData() const;
    // Also sets the code: 1 for a reason other than normal termination, else 0.
    void SetByeReason(ByeReason reason);
    void SetData(const std::vector<unsigned char>& data);
};
