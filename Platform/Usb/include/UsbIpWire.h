#pragma once

#include "UsbResult.h"
#include "UsbTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The USB/IP wire format (big-endian), shared by the client backend and the simulator's
// server. Operation packets: an 8-byte header (version, code, status), then for the device
// list a count and one 312-byte record per device followed by 4 bytes per interface, and
// for an import a 32-byte bus id (request) or one record without interfaces (reply). URB
// packets: a 48-byte header, then the OUT data of a submit or the IN data of its reply.
namespace Usb::UsbIp {

constexpr std::uint16_t kVersion = 0x0111;
constexpr std::uint16_t kOpReqDevlist = 0x8005;
constexpr std::uint16_t kOpRepDevlist = 0x0005;
constexpr std::uint16_t kOpReqImport = 0x8003;
constexpr std::uint16_t kOpRepImport = 0x0003;
constexpr std::uint32_t kCmdSubmit = 1;
constexpr std::uint32_t kCmdUnlink = 2;
constexpr std::uint32_t kRetSubmit = 3;
constexpr std::uint32_t kRetUnlink = 4;
constexpr std::uint32_t kDirOut = 0;
constexpr std::uint32_t kDirIn = 1;
constexpr std::uint32_t kSpeedHigh = 3;
constexpr std::uint32_t kNoIsoPackets = 0xFFFFFFFF;

constexpr std::size_t kOpHeaderLength = 8;
constexpr std::size_t kBusIdLength = 32;
constexpr std::size_t kPathLength = 256;
constexpr std::size_t kDeviceRecordLength = 312;
constexpr std::size_t kInterfaceRecordLength = 4;
constexpr std::size_t kUrbHeaderLength = 48;

// Caps on what a peer may announce, checked before anything is allocated for it.
constexpr std::uint32_t kMaxDevices = 128;
constexpr std::uint8_t kMaxInterfaces = 32;
constexpr std::uint32_t kMaxTransferLength = 16 * 1024 * 1024;

struct OpHeader {
    std::uint16_t version = kVersion;
    std::uint16_t code = 0;
    std::uint32_t status = 0;
};

struct InterfaceClass {
    std::uint8_t interfaceClass = 0;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
};

struct DeviceRecord {
    std::string path;
    std::string busId;
    std::uint32_t busNum = 0;
    std::uint32_t devNum = 0;
    std::uint32_t speed = kSpeedHigh;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0;
    std::uint8_t deviceClass = 0;
    std::uint8_t deviceSubClass = 0;
    std::uint8_t deviceProtocol = 0;
    std::uint8_t configurationValue = 0;
    std::uint8_t numConfigurations = 0;
    std::uint8_t numInterfaces = 0;
    std::vector<InterfaceClass> interfaces; // in the device list only
};

// One URB packet header; the fields at 0x14 to 0x2F mean different things per command.
struct UrbHeader {
    std::uint32_t command = 0;
    std::uint32_t seqNum = 0;
    std::uint32_t devId = 0;
    std::uint32_t direction = 0;
    std::uint32_t endpoint = 0;
    std::uint32_t flagsOrStatus = 0; // submit: transfer flags; replies: status (negated errno)
    std::uint32_t length = 0;        // submit: buffer length; ret submit: actual length;
                                     // unlink: the seqnum to unlink
    std::uint32_t startFrame = 0;
    std::uint32_t numberOfPackets = kNoIsoPackets;
    std::uint32_t intervalOrErrors = 0;
    std::uint8_t setup[8] = {};
};

// Reads exactly `length` bytes or fails; the reader of a socket or of a buffer.
using ReadExactly = std::function<UsbResult(std::uint8_t* data, std::size_t length)>;

Bytes EncodeOpHeader(const OpHeader& header);
OpHeader DecodeOpHeader(const std::uint8_t* bytes);
void AppendDeviceRecord(Bytes& bytes, const DeviceRecord& record, bool withInterfaces);
// Reads the fixed 312 bytes; refuses a record that announces more than kMaxInterfaces.
bool DecodeDeviceRecord(const std::uint8_t* bytes, DeviceRecord& record);
Bytes EncodeImportRequest(const std::string& busId);

void EncodeUrbHeader(const UrbHeader& header, std::uint8_t* bytes);
UrbHeader DecodeUrbHeader(const std::uint8_t* bytes);

// The client's readers of the server's replies; every count and length is checked against
// its cap, and against what the request allows, before it is trusted.
UsbResult ReadDevlistReply(const ReadExactly& read, std::vector<DeviceRecord>& devices);
UsbResult ReadImportReply(const ReadExactly& read, DeviceRecord& device);
// After a reply header: how many data bytes follow it. A RET_SUBMIT for an IN transfer of
// `requested` bytes carries its actual length (never more than requested); everything else
// carries none. Malformed for an unknown command, ISO packets or too long a payload.
UsbResult ReplyPayloadLength(const UrbHeader& reply, bool in, std::uint32_t requested,
                             std::uint32_t& payload);

// A device's list record from what it tells of itself, and back (interfaces without
// endpoints, no serial number: the list carries neither).
DeviceRecord RecordFromInfo(const UsbDeviceInfo& info, const std::string& busId,
                            std::uint32_t busNum, std::uint32_t devNum);
UsbDeviceInfo InfoFromRecord(const DeviceRecord& record);

// The bus id as it fits its field: at most 31 bytes and a terminating zero.
std::string FixedText(const std::uint8_t* field, std::size_t size);

} // namespace Usb::UsbIp
