#pragma once

#include "IArchiveDeserializer.h"
#include "IIdcpCommand.h"
#include "IdbpCommandCreator.h"
#include "RestLikeCommandCreator.h"
#include "TcptCommandCreator.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpThread.h"

#include <boost/noncopyable.hpp>

#include <cstdint>

// The one factory through which commands are made and received bytes become commands.
// The worker, the camera thread and the connection threads share it; one recursive lock
// guards the protocol creators and is held for the whole of every decode.
class IdcpCommandCreator : private boost::noncopyable {
public:
    // "1.0" selects IDBP 1, TCPT 1 and REST-like 1.0; any other text leaves all at 0.
    explicit IdcpCommandCreator(const XpStringT<char>& version);

    // Affect only protocol creators not made yet.
    void SetDefaultRestLikeVersion(std::uint16_t version);
    void SetDefaultTcptVersion(std::uint16_t version);
    std::uint16_t GetDefaultRestLikeVersion() const;
    std::uint16_t GetDefaultTcptVersion() const;

    // Made on first use; every call shares the one instance.
    XpSharedPtr<IdbpCommandCreator> GetIdbpCommandCreator();
    // Its request-identifier map lives as long as the factory.
    XpSharedPtr<RestLikeCommandCreator> GetRestLikeCommandCreator();
    XpSharedPtr<TcptCommandCreator> GetTcptCommandCreator();

    // One received message; bytes after the command are not looked at.
    XpSharedPtr<IIdcpCommand> Create(IArchiveDeserializer& deserializer);

private:
    XpSharedPtr<IdbpCommandCreator> idbpCommandCreator_;
    XpSharedPtr<RestLikeCommandCreator> restLikeCommandCreator_;
    XpSharedPtr<TcptCommandCreator> tcptCommandCreator_;
    std::uint16_t defaultIdbpVersion_;
    std::uint16_t defaultTcptVersion_;
    std::uint16_t defaultRestLikeVersion_;
    mutable XpCriticalSection lock_;
};
