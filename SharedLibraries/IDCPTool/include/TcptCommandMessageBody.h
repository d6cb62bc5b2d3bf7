#pragma once

#include "IIDCPObject.h"

#include <cstdint>
#include <vector>

// Bodies of the four TCPT commands, written after the 16-byte header. Connect,
// Disconnect and SendData refuse the connection identifier 0; the byte fields must
// agree with their length fields.
class TcptCommandMessageBody : public virtual IIDCPObject {
public:
    virtual std::uint32_t GetMessageBodyLength() const = 0;
};

// Identifier (4), port (2), host name length (4), host name (UTF-8, no terminator).
class TcptCommandMessageBody_Connect : public TcptCommandMessageBody {
public:
    TcptCommandMessageBody_Connect();

    void Save(IArchiveSerializer& serializer) override;
    void Load(IArchiveDeserializer& deserializer) override;
    std::uint32_t GetMessageBodyLength() const override;

    void SetId(std::uint32_t id);
    void SetPort(std::uint16_t port);
    void SetLength(std::uint32_t length);
    // Refuses a host name whose size differs from the length field.
    void SetHostName(const std::vector<unsigned char>& hostName);

    std::uint32_t GetId() const;
    std::uint16_t GetPort() const;
    std::uint32_t GetLength() const;
    const std::vector<unsigned char>& GetHostName() const;

private:
    std::uint32_t id_;
    std::uint16_t port_;
    std::uint32_t length_;
    std::vector<unsigned char> hostName_;
};

// Identifier (4).
class TcptCommandMessageBody_Disconnect : public TcptCommandMessageBody {
public:
    TcptCommandMessageBody_Disconnect();

    void Save(IArchiveSerializer& serializer) override;
    void Load(IArchiveDeserializer& deserializer) override;
    std::uint32_t GetMessageBodyLength() const override;

    void SetId(std::uint32_t id);
    std::uint32_t GetId() const;

private:
    std::uint32_t id_;
};

// Identifier (4), data length (4), data. A received body keeps its length field even when
// the message ended before all of its data.
class TcptCommandMessageBody_SendData : public TcptCommandMessageBody {
public:
    TcptCommandMessageBody_SendData();

    // Refuses to write data whose size differs from the length field.
    void Save(IArchiveSerializer& serializer) override;
    void Load(IArchiveDeserializer& deserializer) override;
    std::uint32_t GetMessageBodyLength() const override;

    void SetId(std::uint32_t id);
    void SetLength(std::uint32_t length);
    // Refuses data whose size differs from the length field.
    void SetData(const std::vector<unsigned char>& data);
    void SetData(std::vector<unsigned char>&& data);
    // Moves the data out; the body is left with no data and a length field of 0.
    std::vector<unsigned char> TakeData();

    std::uint32_t GetId() const;
    std::uint32_t GetLength() const;
    const std::vector<unsigned char>& GetData() const;

private:
    void checkDataSize(std::size_t size) const;

    std::uint32_t id_;
    std::uint32_t length_;
    std::vector<unsigned char> data_;
};

// 0 when the connection's network side was closed, 1 when it failed.
enum TcptNotifyReason : std::uint32_t {
    TCPT_NOTIFY_REASON_CLOSED = 0,
    TCPT_NOTIFY_REASON_ERROR = 1,
    TCPT_NOTIFY_REASON_INVALID = 0x7FFFFFFF,
};

// Identifier (4, 0 allowed), status (2, 0 for no error), reason (4), data length (4), data.
class TcptCommandMessageBody_Notify : public TcptCommandMessageBody {
public:
    TcptCommandMessageBody_Notify();

    // Refuses to write data whose size differs from the length field.
    void Save(IArchiveSerializer& serializer) override;
    void Load(IArchiveDeserializer& deserializer) override;
    std::uint32_t GetMessageBodyLength() const override;

    void SetId(std::uint32_t id);
    void SetStatus(std::uint16_t status);
    // Judged against the status, so the status is set first: an error status always
    // carries reason 1, and a reason outside the set is kept as its invalid marker.
    void SetReason(TcptNotifyReason reason);
    void SetLength(std::uint32_t length);
    // Refuses data whose size differs from the length field.
    void SetData(const std::vector<unsigned char>& data);

    std::uint32_t GetId() const;
    std::uint16_t GetStatus() const;
    TcptNotifyReason GetReason() const;
    std::uint32_t GetLength() const;
    const std::vector<unsigned char>& GetData() const;

private:
    std::uint32_t id_;
    std::uint16_t status_;
    TcptNotifyReason reason_;
    std::uint32_t length_;
    std::vector<unsigned char> data_;
};
