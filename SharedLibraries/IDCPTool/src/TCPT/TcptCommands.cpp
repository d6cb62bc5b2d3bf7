/*
 * Gives the Connect, Disconnect, SendData and Notify commands typed access to the body_ each of
 * them holds. Most methods just forward, and the checks made in a body's setters reach the caller
 * as exceptions. Where a payload has a variable length, the setter stores the length before the
 * bytes, because the length field and the payload must agree.
 */
#include "TcptCommands.h"

#include <utility>

#include "XpNeverDestroyed.h"

namespace {

// These names are template arguments of XpLastingText and so need static storage.
constexpr char CONNECT_NAME[] = "Connect command";
constexpr char DISCONNECT_NAME[] = "Disconnect command";
constexpr char SEND_DATA_NAME[] = "SendData command";
constexpr char NOTIFY_NAME[] = "Notify command";

} // namespace

TcptConnectCommand::TcptConnectCommand() = default;

// Takes over the header only; the body keeps its initial values until Load reads it.
TcptConnectCommand::TcptConnectCommand(const TcptMessageHeader& receivedHeader)
    : TcptCommandWithBody(receivedHeader) {}

const XpStringT<char>& TcptConnectCommand::GetCommandName() const {
    return XpLastingText<CONNECT_NAME>();
}

TcptCommandType TcptConnectCommand::GetTcptCommandType() const {
    return TCPT_COMMAND_TYPE_CONNECT;
}

// The body refuses 0 with an exception, and the previous id stays.
void TcptConnectCommand::SetId(std::uint32_t id) {
    body_.SetId(id);
}

std::uint32_t TcptConnectCommand::GetId() const {
    return body_.GetId();
}

void TcptConnectCommand::SetPort(std::uint16_t port) {
    body_.SetPort(port);
}

std::uint16_t TcptConnectCommand::GetPort() const {
    return body_.GetPort();
}

// The length counts UTF-8 bytes, not characters, so a name with an accented letter is longer than
// it looks. It must be set first because the body compares the bytes with it: replacing a 5-byte
// name by a 3-byte one in the opposite order would compare 3 with 5 and throw.
void TcptConnectCommand::SetHostName(const XpStringT<char>& hostName) {
    const std::vector<unsigned char> bytes = hostName.GetUTF8String();
    body_.SetLength(static_cast<std::uint32_t>(bytes.size()));
    body_.SetHostName(bytes);
}

// Decodes the stored bytes on each call and returns a new string, so the result does not depend on
// the command's lifetime.
XpStringT<char> TcptConnectCommand::GetHostName() const {
    XpStringT<char> hostName;
    hostName.AssignUTF8Char(body_.GetHostName());
    return hostName;
}

// The size of the host name alone; the id, port and length fields are not included.
std::uint32_t TcptConnectCommand::GetLength() const {
    return body_.GetLength();
}

TcptDisconnectCommand::TcptDisconnectCommand() = default;

TcptDisconnectCommand::TcptDisconnectCommand(const TcptMessageHeader& receivedHeader)
    : TcptCommandWithBody(receivedHeader) {}

const XpStringT<char>& TcptDisconnectCommand::GetCommandName() const {
    return XpLastingText<DISCONNECT_NAME>();
}

TcptCommandType TcptDisconnectCommand::GetTcptCommandType() const {
    return TCPT_COMMAND_TYPE_DISCONNECT;
}

// As with Connect, an id of 0 throws and leaves the old one in place.
void TcptDisconnectCommand::SetId(std::uint32_t id) {
    body_.SetId(id);
}

std::uint32_t TcptDisconnectCommand::GetId() const {
    return body_.GetId();
}

TcptSendDataCommand::TcptSendDataCommand() = default;

TcptSendDataCommand::TcptSendDataCommand(const TcptMessageHeader& receivedHeader)
    : TcptCommandWithBody(receivedHeader) {}

const XpStringT<char>& TcptSendDataCommand::GetCommandName() const {
    return XpLastingText<SEND_DATA_NAME>();
}

TcptCommandType TcptSendDataCommand::GetTcptCommandType() const {
    return TCPT_COMMAND_TYPE_SEND_DATA;
}

void TcptSendDataCommand::SetId(std::uint32_t id) {
    body_.SetId(id);
}

std::uint32_t TcptSendDataCommand::GetId() const {
    return body_.GetId();
}

// Leaves the caller's vector as it is, at the price of a copy.
void TcptSendDataCommand::SetData(const std::vector<unsigned char>& data) {
    body_.SetLength(static_cast<std::uint32_t>(data.size()));
    body_.SetData(data);
}

// The size has to be read before the move, since a vector that has been moved from no longer
// reliably tells its old size.
void TcptSendDataCommand::SetData(std::vector<unsigned char>&& data) {
    body_.SetLength(static_cast<std::uint32_t>(data.size()));
    body_.SetData(std::move(data));
}

// Returns the bytes by value, so they can outlive the command, unlike the reference that GetData
// returns.
std::vector<unsigned char> TcptSendDataCommand::TakeData() {
    return body_.TakeData();
}

std::uint32_t TcptSendDataCommand::GetLength() const {
    return body_.GetLength();
}

// The reference must not be used once the command is gone; call TakeData to keep the bytes.
const std::vector<unsigned char>& TcptSendDataCommand::GetData() const {
    return body_.GetData();
}

TcptNotifyCommand::TcptNotifyCommand() = default;

TcptNotifyCommand::TcptNotifyCommand(const TcptMessageHeader& receivedHeader)
    : TcptCommandWithBody(receivedHeader) {}

const XpStringT<char>& TcptNotifyCommand::GetCommandName() const {
    return XpLastingText<NOTIFY_NAME>();
}

TcptCommandType TcptNotifyCommand::GetTcptCommandType() const {
    return TCPT_COMMAND_TYPE_NOTIFY;
}

void TcptNotifyCommand::SetId(std::uint32_t id) {
    body_.SetId(id);
}

std::uint32_t TcptNotifyCommand::GetId() const {
    return body_.GetId();
}

void TcptNotifyCommand::SetStatus(std::uint16_t status) {
    body_.SetStatus(status);
}

std::uint16_t TcptNotifyCommand::GetStatus() const {
    return body_.GetStatus();
}

// Independent of the status: neither setter adjusts the other's field, so a caller sets both.
void TcptNotifyCommand::SetReason(TcptNotifyReason reason) {
    body_.SetReason(reason);
}

TcptNotifyReason TcptNotifyCommand::GetReason() const {
    return body_.GetReason();
}

// Sets length and bytes together, in that order, so the two describe the same payload.
// CreateNotifyCommand does not call this.
void TcptNotifyCommand::SetData(const std::vector<unsigned char>& data) {
    body_.SetLength(static_cast<std::uint32_t>(data.size()));
    body_.SetData(data);
}

// Counts the data bytes only, not the id, status and reason beside them.
std::uint32_t TcptNotifyCommand::GetLength() const {
    return body_.GetLength();
}

const std::vector<unsigned char>& TcptNotifyCommand::GetData() const {
    return body_.GetData();
}
