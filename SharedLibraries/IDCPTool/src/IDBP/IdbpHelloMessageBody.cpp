/*
 * Writes and reads the body shared by the hello messages: a 4-byte entry count followed by the
 * protocol entries. IdcpSupportedProtocol encodes, decodes and judges the entries, while this
 * class handles the count and the total length.
 */
#include "IdbpCommandMessageBody.h"

#include "IdbpFieldReader.h"
#include "IdcpExceptions.h"
#include "IdcpLog.h"

IdbpHelloMessageBody::IdbpHelloMessageBody(const char* logPrefix) : logPrefix_(logPrefix) {}

void IdbpHelloMessageBody::Save(IArchiveSerializer& serializer) {
    // Generate runs first because it throws when there are too few protocols, and nothing has been
    // written by then.
    const std::vector<unsigned char> entries = supportedProtocol_.Generate();
    const std::size_t count = supportedProtocol_.GetNumberOfSupportedProtocols();
    serializer.SetUint32(static_cast<std::uint32_t>(count));
    serializer.SetBytes(entries);
    const std::size_t expected = IdcpSupportedProtocol::ENTRY_LENGTH * count;
    // The count covers all stored protocols, but Generate skips types it has no tag for. With 3
    // stored and 1 skipped, the bytes of 2 entries meet an expected length for 3, and the save
    // fails.
    if (entries.size() != expected) {
        IdcpLog::Error("%sSequence of Supported Protocol data field length is not "
                       "match(protocol num=%d, ExpectedLength=%d, ActualLength=%d)",
                       logPrefix_, static_cast<int>(count), static_cast<int>(expected),
                       static_cast<int>(entries.size()));
        throw IDCP::CorruptedDataException(
            IDCP::CorruptedDataException::CreateReasonStringByFieldLengthTooShort(
                "Sequence of Supported Protocol data", entries.size(), expected));
    }
}

void IdbpHelloMessageBody::Load(IArchiveDeserializer& deserializer) {
    const std::uint32_t count = deserializer.GetUint32();
    // A count larger than the message can hold yields only the bytes that are left; Parse then
    // judges those and compares the count.
    const std::vector<unsigned char> entries =
        IdbpFieldReader::TakeBytes(deserializer, IdcpSupportedProtocol::ENTRY_LENGTH * count);
    supportedProtocol_.Parse(entries, count);
}

std::uint32_t IdbpHelloMessageBody::GetMessageBodyLength() const {
    return static_cast<std::uint32_t>(4 + IdcpSupportedProtocol::ENTRY_LENGTH *
                                              supportedProtocol_.GetNumberOfSupportedProtocols());
}

IdcpSupportedProtocol& IdbpHelloMessageBody::GetSupportedProtocol() {
    return supportedProtocol_;
}

const IdcpSupportedProtocol& IdbpHelloMessageBody::GetSupportedProtocol() const {
    return supportedProtocol_;
}

IdbpCommandMessageBody_ProxyHello::IdbpCommandMessageBody_ProxyHello() : IdbpHelloMessageBody("") {}

IdbpCommandMessageBody_DeviceHello::IdbpCommandMessageBody_DeviceHello()
    : IdbpHelloMessageBody("IDBP DeviceHello, ") {}
