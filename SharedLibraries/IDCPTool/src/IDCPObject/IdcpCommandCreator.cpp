/*
 * Turns a received archive into a command and hands out the creators of the three protocol
 * families. A family creator is built on first request from the default versions held here and
 * then shared by later calls. Create reads the protocol type and passes the rest of the archive to
 * the matching creator. One lock guards the defaults and the stored creators, and Create takes it
 * again through the getters, so the lock must allow re-entry by the same thread.
 */
#include "IdcpCommandCreator.h"

#include "IdcpExceptions.h"
#include "IdcpLog.h"
#include "IdcpProtocolType.h"

IdcpCommandCreator::IdcpCommandCreator(const XpStringT<char>& version)
    : defaultIdbpVersion_(0), defaultTcptVersion_(0), defaultRestLikeVersion_(0) {
    // Any other version string leaves the defaults at 0, of which the REST-like and TCPT ones can
    // still be set through the setters.
    if (version == XpStringT<char>(CURRENT_IDCP_PROTOCOL_VERSION)) {
        defaultIdbpVersion_ = 1;
        defaultTcptVersion_ = 1;
        // The major version sits in the high byte and the minor in the low one, so this is 1.0.
        defaultRestLikeVersion_ = 0x0100;
    }
}

void IdcpCommandCreator::SetDefaultRestLikeVersion(std::uint16_t version) {
    XpSingleLock guard(&lock_);
    defaultRestLikeVersion_ = version;
}

void IdcpCommandCreator::SetDefaultTcptVersion(std::uint16_t version) {
    XpSingleLock guard(&lock_);
    defaultTcptVersion_ = version;
}

std::uint16_t IdcpCommandCreator::GetDefaultRestLikeVersion() const {
    XpSingleLock guard(&lock_);
    return defaultRestLikeVersion_;
}

std::uint16_t IdcpCommandCreator::GetDefaultTcptVersion() const {
    XpSingleLock guard(&lock_);
    return defaultTcptVersion_;
}

XpSharedPtr<IdbpCommandCreator> IdcpCommandCreator::GetIdbpCommandCreator() {
    XpSingleLock guard(&lock_);
    // The IDBP creator copies the three versions, so defaults changed after this first call do not
    // reach it.
    if (idbpCommandCreator_.get() == nullptr)
        idbpCommandCreator_ = XpSharedPtr<IdbpCommandCreator>(new IdbpCommandCreator(
            defaultIdbpVersion_, defaultRestLikeVersion_, defaultTcptVersion_));
    return idbpCommandCreator_;
}

XpSharedPtr<RestLikeCommandCreator> IdcpCommandCreator::GetRestLikeCommandCreator() {
    XpSingleLock guard(&lock_);
    if (restLikeCommandCreator_.get() == nullptr)
        restLikeCommandCreator_ = XpSharedPtr<RestLikeCommandCreator>(
            new RestLikeCommandCreator(defaultRestLikeVersion_, lock_));
    return restLikeCommandCreator_;
}

XpSharedPtr<TcptCommandCreator> IdcpCommandCreator::GetTcptCommandCreator() {
    XpSingleLock guard(&lock_);
    if (tcptCommandCreator_.get() == nullptr)
        tcptCommandCreator_ =
            XpSharedPtr<TcptCommandCreator>(new TcptCommandCreator(defaultTcptVersion_));
    return tcptCommandCreator_;
}

XpSharedPtr<IIdcpCommand> IdcpCommandCreator::Create(IArchiveDeserializer& deserializer) {
    XpSingleLock guard(&lock_);
    IdcpProtocolType protocolType;
    // This consumes the protocol type, so the creator called below starts reading at the message
    // header.
    protocolType.Load(deserializer);

    XpSharedPtr<IIdcpCommand> command;
    if (protocolType.GetProtocolType() == PROTOCOL_TYPE_IDBP)
        command = GetIdbpCommandCreator()->Create(deserializer);
    else if (protocolType.GetProtocolType() == PROTOCOL_TYPE_TCPT)
        command = GetTcptCommandCreator()->Create(deserializer);
    else if (protocolType.GetProtocolType() == PROTOCOL_TYPE_REST_LIKE)
        command = GetRestLikeCommandCreator()->Create(deserializer);

    // Catches a protocol type that matched no branch as well as a creator that returned null.
    if (command.get() == nullptr) {
        IdcpLog::Error("IdcpCommandCreator::Create() command instance create failed");
        throw IDCP::FailToCreateCommandException(
            IDCP::FailToCreateCommandException::CreateReasonStringUnknownCommand(
                protocolType.GetProtocolType()));
    }
    return command;
}
