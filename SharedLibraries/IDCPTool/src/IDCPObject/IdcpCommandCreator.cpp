#include "IdcpCommandCreator.h"

#include "IdcpExceptions.h"
#include "IdcpLog.h"
#include "IdcpProtocolType.h"

IdcpCommandCreator::IdcpCommandCreator(const XpStringT<char>& version)
    : defaultIdbpVersion(0), defaultTcptVersion(0), defaultRestLikeVersion(0) {
    if (version == XpStringT<char>(CURRENT_IDCP_PROTOCOL_VERSION)) {
        defaultIdbpVersion = 1;
        defaultTcptVersion = 1;
        defaultRestLikeVersion = 0x0100;
    }
}

void IdcpCommandCreator::SetDefaultRestLikeVersion(std::uint16_t version) {
    XpSingleLock guard(&lock);
    defaultRestLikeVersion = version;
}

void IdcpCommandCreator::SetDefaultTcptVersion(std::uint16_t version) {
    XpSingleLock guard(&lock);
    defaultTcptVersion = version;
}

std::uint16_t IdcpCommandCreator::GetDefaultRestLikeVersion() const {
    XpSingleLock guard(&lock);
    return defaultRestLikeVersion;
}

std::uint16_t IdcpCommandCreator::GetDefaultTcptVersion() const {
    XpSingleLock guard(&lock);
    return defaultTcptVersion;
}

XpSharedPtr<IdbpCommandCreator> IdcpCommandCreator::GetIdbpCommandCreator() {
    XpSingleLock guard(&lock);
    if (idbpCommandCreator.get() == nullptr)
        idbpCommandCreator = XpSharedPtr<IdbpCommandCreator>(
            new IdbpCommandCreator(defaultIdbpVersion, defaultRestLikeVersion, defaultTcptVersion));
    return idbpCommandCreator;
}

XpSharedPtr<RestLikeCommandCreator> IdcpCommandCreator::GetRestLikeCommandCreator() {
    XpSingleLock guard(&lock);
    if (restLikeCommandCreator.get() == nullptr)
        restLikeCommandCreator = XpSharedPtr<RestLikeCommandCreator>(
            new RestLikeCommandCreator(defaultRestLikeVersion, lock));
    return restLikeCommandCreator;
}

XpSharedPtr<TcptCommandCreator> IdcpCommandCreator::GetTcptCommandCreator() {
    XpSingleLock guard(&lock);
    if (tcptCommandCreator.get() == nullptr)
        tcptCommandCreator =
            XpSharedPtr<TcptCommandCreator>(new TcptCommandCreator(defaultTcptVersion));
    return tcptCommandCreator;
}

XpSharedPtr<IIdcpCommand> IdcpCommandCreator::Create(IArchiveDeserializer& deserializer) {
    XpSingleLock guard(&lock);
    IdcpProtocolType protocolType;
    protocolType.Load(deserializer);

    XpSharedPtr<IIdcpCommand> command;
    if (protocolType.GetProtocolType() == PROTOCOL_TYPE_IDBP)
        command = GetIdbpCommandCreator()->Create(deserializer);
    else if (protocolType.GetProtocolType() == PROTOCOL_TYPE_TCPT)
        command = GetTcptCommandCreator()->Create(deserializer);
    else if (protocolType.GetProtocolType() == PROTOCOL_TYPE_REST_LIKE)
        command = GetRestLikeCommandCreator()->Create(deserializer);

    if (command.get() == nullptr) {
        IdcpLog::Error("IdcpCommandCreator::Create() command instance create failed");
        throw IDCP::FailToCreateCommandException(
            IDCP::FailToCreateCommandException::CreateReasonStringUnknownCommand(
                protocolType.GetProtocolType()));
    }
    return command;
}
