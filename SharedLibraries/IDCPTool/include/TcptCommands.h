#pragma once

#include "TcptCommand.h"
#include "XpString.h"

#include <cstdint>
#include <vector>

// The camera asks the host to open a TCP connection to a host and port.
class TcptConnectCommand : public TcptCommandWithBody<TcptCommandMessageBody_Connect> {
public:
    TcptConnectCommand();
    explicit TcptConnectCommand(const TcptMessageHeader& receivedHeader);

    const XpStringT<char>& GetCommandName() const override;
    TcptCommandType GetTcptCommandType() const override;

    void SetId(std::uint32_t id);
    std::uint32_t GetId() const;
    void SetPort(std::uint16_t port);
    std::uint16_t GetPort() const;
    // Sets the length field to the text's byte count; an empty text is refused with
    // std::out_of_range.
    void SetHostName(const XpStringT<char>& hostName);
    XpStringT<char> GetHostName() const;
    std::uint32_t GetLength() const;
};

// The camera asks the host to close a connection.
class TcptDisconnectCommand : public TcptCommandWithBody<TcptCommandMessageBody_Disconnect> {
public:
    TcptDisconnectCommand();
    explicit TcptDisconnectCommand(const TcptMessageHeader& receivedHeader);

    const XpStringT<char>& GetCommandName() const override;
    TcptCommandType GetTcptCommandType() const override;

    void SetId(std::uint32_t id);
    std::uint32_t GetId() const;
};

// Data for a connection, in either direction.
class TcptSendDataCommand : public TcptCommandWithBody<TcptCommandMessageBody_SendData> {
public:
    TcptSendDataCommand();
    explicit TcptSendDataCommand(const TcptMessageHeader& receivedHeader);

    const XpStringT<char>& GetCommandName() const override;
    TcptCommandType GetTcptCommandType() const override;

    void SetId(std::uint32_t id);
    std::uint32_t GetId() const;
    // Sets the length field to the data size.
    void SetData(const std::vector<unsigned char>& data);
    void SetData(std::vector<unsigned char>&& data);
    // Moves the data out for whoever sends them on; the command is left with no data and a
    // length field of 0.
    std::vector<unsigned char> TakeData();
    std::uint32_t GetLength() const;
    const std::vector<unsigned char>& GetData() const;
};

// The host reports how a connection ended: status 0 and reason 0 when the network side
// closed it, status 1 and reason 1 when it failed.
class TcptNotifyCommand : public TcptCommandWithBody<TcptCommandMessageBody_Notify> {
public:
    TcptNotifyCommand();
    explicit TcptNotifyCommand(const TcptMessageHeader& receivedHeader);

    const XpStringT<char>& GetCommandName() const override;
    TcptCommandType GetTcptCommandType() const override;

    void SetId(std::uint32_t id);
    std::uint32_t GetId() const;
    void SetStatus(std::uint16_t status);
    std::uint16_t GetStatus() const;
    // Set the status first: the reason is judged against it.
    void SetReason(TcptNotifyReason reason);
    TcptNotifyReason GetReason() const;
    // Sets the length field to the data size.
    void SetData(const std::vector<unsigned char>& data);
    std::uint32_t GetLength() const;
    const std::vector<unsigned char>& GetData() const;
};
