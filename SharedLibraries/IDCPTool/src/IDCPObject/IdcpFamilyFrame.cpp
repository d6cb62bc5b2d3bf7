/*
 * Frames a command body with its protocol type and header for one protocol family. headerLoaded_
 * separates two kinds of command: one made locally, whose header is filled in at save time, and
 * one that was received, whose header is kept as read. Load reads the protocol type and header
 * only if no header is held yet, and then the body.
 */
#include "IdcpFamilyFrame.h"

#include <vector>

#include "IdbpMessageHeader.h"
#include "IdcpExceptions.h"
#include "IdcpLog.h"
#include "TcptMessageHeader.h"

namespace {

[[noreturn]] void throwNonsuitable(const char* field, long long value, long long suitable) {
    throw IDCP::CorruptedDataException(
        IDCP::CorruptedDataException::CreateReasonStringByNonsuitableFieldValue(field, value,
                                                                                suitable));
}

} // namespace

template <class Family, class Header>
IdcpFamilyFrame<Family, Header>::IdcpFamilyFrame()
    : protocolType_(Family::kProtocol), headerLoaded_(false) {}

template <class Family, class Header>
IdcpFamilyFrame<Family, Header>::IdcpFamilyFrame(const Header& receivedHeader)
    : protocolType_(Family::kProtocol), header_(receivedHeader), headerLoaded_(true) {}

template <class Family, class Header>
void IdcpFamilyFrame<Family, Header>::Save(IArchiveSerializer& serializer,
                                           std::uint32_t commandType, std::uint32_t commandLength,
                                           IIDCPObject& body) {
    if (!headerLoaded_) {
        // Filling the header this late picks up the final body length. The version becomes the
        // supported one, whatever SetVersion stored before.
        header_.setVersion(Family::kSupportedVersion);
        header_.setCommandType(commandType);
        header_.SetLength(commandLength);
        header_.SetReserved(std::vector<unsigned char>(Header::RESERVED_LENGTH, 0));
        // Only a command made here has a length that its fields really hold: a received
        // one keeps the length the camera announced.
        serializer.Reserve(IdcpProtocolType::LENGTH + commandLength);
    }
    protocolType_.Save(serializer);
    header_.Save(serializer);
    body.Save(serializer);
}

template <class Family, class Header>
void IdcpFamilyFrame<Family, Header>::Load(IArchiveDeserializer& deserializer,
                                           std::uint32_t commandType, IIDCPObject& body) {
    // A creator that has already read the protocol type and header passes the header to the
    // constructor; reading them again here would consume bytes of the body.
    if (!headerLoaded_) {
        IdcpProtocolType receivedType;
        receivedType.Load(deserializer);
        if (receivedType.GetProtocolType() != Family::kProtocol)
            throwNonsuitable("Protocol type", receivedType.GetProtocolType(), Family::kProtocol);
        // Read into a local header so that a failed read or check leaves header_ as it was.
        Header receivedHeader;
        receivedHeader.Load(deserializer);
        if (static_cast<std::uint32_t>(receivedHeader.commandType()) != commandType)
            throwNonsuitable(Family::kCommandTypeField, receivedHeader.commandType(), commandType);
        header_ = receivedHeader;
        // Set before the body is read, so after a body error another Load would expect only a
        // body.
        headerLoaded_ = true;
    }
    body.Load(deserializer);
}

template <class Family, class Header>
ProtocolType IdcpFamilyFrame<Family, Header>::GetProtocolType() const {
    return protocolType_.GetProtocolType();
}

template <class Family, class Header>
void IdcpFamilyFrame<Family, Header>::SetVersion(std::uint16_t version) {
    // A received header stays as it came, so the change is dropped and the caller gets no error.
    if (headerLoaded_) {
        IdcpLog::Warning("%s", Family::kHeaderAlreadyRead);
        return;
    }
    header_.setVersion(version);
}

template <class Family, class Header>
std::uint16_t IdcpFamilyFrame<Family, Header>::GetVersion() const {
    return header_.version();
}

// The member definitions are visible only in this source file, so a family used elsewhere needs
// its instantiation here or linking fails.
template class IdcpFamilyFrame<IdbpFamily, IdbpMessageHeader>;
template class IdcpFamilyFrame<TcptFamily, TcptMessageHeader>;
