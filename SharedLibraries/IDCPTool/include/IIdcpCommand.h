#pragma once

#include "IIDCPObject.h"
#include "IdcpProtocol.h"
#include "XpString.h"

// One complete IDCP message. Held as XpSharedPtr<IIdcpCommand> and cast down by whoever
// receives it.
class IIdcpCommand : public virtual IIDCPObject {
public:
    ~IIdcpCommand() override = default;

    virtual ProtocolType GetProtocolType() const = 0;
    virtual const XpStringT<char>& GetCommandName() const = 0;
};
