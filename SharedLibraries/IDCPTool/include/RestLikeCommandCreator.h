#pragma once

#include "IArchiveDeserializer.h"
#include "RestLikeNotificationCommands.h"
#include "RestLikeRequestCommands.h"
#include "RestLikeResponseCommands.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpThread.h"

#include <cstdint>
#include <map>
#include <vector>

// Makes REST-like commands, numbers the requests and remembers which kind of request each
// unanswered number belongs to, so that a response can be read as the right command.
// Requests are made on the worker thread while responses are read on the camera thread:
// the number state is guarded by the command factory's lock, which it is given.
class RestLikeCommandCreator {
public:
    RestLikeCommandCreator(std::uint16_t version, XpCriticalSection& factoryLock);

    // A request gets the next request identifier; the 65536th request of one creator is
    // refused with IDCP::SerializeDataException, and numbering starts again at 1.
    XpSharedPtr<RestLikeCommand> Create(RestLikeCommandType commandType);
    // Reads one message; the reader stands just after the protocol type.
    XpSharedPtr<RestLikeCommand> Create(IArchiveDeserializer& deserializer);

    XpSharedPtr<RestLikeStartTaskRequestCommand>
    CreateStartTaskRequestCommand(const std::vector<unsigned char>& task);
    XpSharedPtr<RestLikeCancelTaskRequestCommand>
    CreateCancelTaskRequestCommand(const XpStringT<char>& message);

    // Advances the last request identifier, wrapping at 16 bits, without recording it.
    std::uint16_t getFreeRequestID();
    // The newest request with an identifier decides how its answer is read.
    void setRequestIDCommandType(std::uint16_t requestID, RestLikeCommandType commandType);

private:
    XpSharedPtr<RestLikeCommand> makeReceived(const RestLikeCommonMessage& prefix,
                                              const RestLikeMessageParser& parser);

    std::uint16_t version_;
    std::map<std::uint16_t, RestLikeCommandType> requestIDCommandTypes_;
    std::uint16_t lastRequestID_;
    XpCriticalSection& lock_;
};
