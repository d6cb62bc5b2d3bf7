#pragma once

#include "IIDCPObject.h"
#include "IdcpSupportedProtocol.h"

#include <cstdint>
#include <vector>

// Bodies of the three IDBP commands, written after the 16-byte header.
class IdbpCommandMessageBody : public virtual IIDCPObject {
public:
    virtual std::uint32_t GetMessageBodyLength() const = 0;
};

// Shared by the two Hello bodies: count (4 bytes), then 6 bytes per entry.
class IdbpHelloMessageBody : public IdbpCommandMessageBody {
public:
    void Save(IArchiveSerializer& serializer) override;
    void Load(IArchiveDeserializer& deserializer) override;
    std::uint32_t GetMessageBodyLength() const override;

    IdcpSupportedProtocol& GetSupportedProtocol();
    const IdcpSupportedProtocol& GetSupportedProtocol() const;

protected:
    // logPrefix begins the error line of a Save that skipped an entry.
    explicit IdbpHelloMessageBody(const char* logPrefix);

private:
    const char* logPrefix_;
    IdcpSupportedProtocol supportedProtocol_;
};

class IdbpCommandMessageBody_ProxyHello : public IdbpHelloMessageBody {
public:
    IdbpCommandMessageBody_ProxyHello();
};

class IdbpCommandMessageBody_DeviceHello : public IdbpHelloMessageBody {
public:
    IdbpCommandMessageBody_DeviceHello();
};

enum ByeReason : std::uint32_t {
    BYE_REASON_NORMAL_TERMINATION = 0,
    BYE_REASON_FIRST_ABNORMAL = 256,
    BYE_REASON_LAST_ABNORMAL = 259,
    BYE_REASON_INVALID = 0x7FFFFFFF,
};

// Code (2 bytes on the wire), reason (4), data length (4), data.
class IdbpCommandMessageBody_Bye : public IdbpCommandMessageBody {
public:
    static constexpr std::uint32_t CODE_NORMAL = 0;
    static constexpr std::uint32_t CODE_ABNORMAL = 1;
    static constexpr std::uint32_t CODE_INVALID = 32767;

    IdbpCommandMessageBody_Bye();

    void Save(IArchiveSerializer& serializer) override;
    void Load(IArchiveDeserializer& deserializer) override;
    std::uint32_t GetMessageBodyLength() const override;

    // An unknown code or reason is kept as its invalid marker after a warning.
    void SetCode(std::uint32_t code);
    void SetByeReason(std::uint32_t reason);
    void SetDataLength(std::uint32_t dataLength);
    // Refuses data whose size differs from the data length field.
    void SetData(const std::vector<unsigned char>& data);

    std::uint32_t GetCode() const;
    ByeReason GetByeReason() const;
    std::uint32_t GetDataLength() const;
    const std::vector<unsigned char>& GetData() const;

private:
    std::uint32_t code_;
    ByeReason reason_;
    std::uint32_t dataLength_;
    std::vector<unsigned char> data_;
};
