#pragma once

#include <vector>

#include "IIdcpCommand.h"
#include "IdcpCommandCreator.h"
#include "XpError.h"
#include "XpSharedPtr.h"

// Turns received camera messages into commands and commands into bytes. Whatever the IDCP
// library throws ends here as a result code, so its callers deal only in codes. Keeps no
// state of its own: any thread may use it at any time.
class IdcpAnalyzer {
public:
    // The creator must outlive the analyser.
    explicit IdcpAnalyzer(IdcpCommandCreator& creator);
    virtual ~IdcpAnalyzer();

    // Reads one message. An empty vector gives 0 and leaves the command as it was; on a
    // failure the command keeps its earlier value.
    XpError GetIdcpCommand(XpSharedPtr<IIdcpCommand>& command,
                           XpSharedPtr<std::vector<unsigned char>> bytes);

    // Writes one command into the caller's vector, which is emptied first. After a failure
    // the vector holds the part written before it, which is no complete message.
    XpError GetSerializedBytes(XpSharedPtr<std::vector<unsigned char>> bytes,
                               const XpSharedPtr<IIdcpCommand>& command);

private:
    IdcpCommandCreator& creator_;
};
