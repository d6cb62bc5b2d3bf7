/*
 * Converts between the USB/IP byte layouts and plain structs, and reads the replies to the device
 * list and import requests. Numbers stand big-endian at fixed offsets and text in zero-filled
 * fields of fixed size, so an encoder and its decoder must keep the same offsets. The two reply
 * readers pull bytes through the caller's read function in stream order, check codes and counts
 * before they go on, and pass the result of a failed read up unchanged. For URBs the header is
 * decoded first, then ReplyPayloadLength tells how many bytes follow it. Nothing is remembered
 * between calls.
 */
#include "UsbIpWire.h"

#include "UsbByteOrder.h"

#include <algorithm>
#include <cstring>

namespace Usb::UsbIp {
namespace {

// Cuts the text to size - 1 bytes, so the field ends in at least one zero: a 32-byte field takes
// 31 characters. The size must be at least 1, since size - 1 would wrap at 0.
void PutText(std::uint8_t* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

} // namespace

// Takes all size bytes when the field holds no zero, so an unterminated field is not read past its
// end.
std::string FixedText(const std::uint8_t* field, std::size_t size) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, size));
    return std::string(reinterpret_cast<const char*>(field),
                       end != nullptr ? static_cast<std::size_t>(end - field) : size);
}

Bytes EncodeOpHeader(const OpHeader& header) {
    Bytes bytes(kOpHeaderLength);
    PutBe16(&bytes[0], header.version);
    PutBe16(&bytes[2], header.code);
    PutBe32(&bytes[4], header.status);
    return bytes;
}

// Reads eight bytes with no length check; the caller must have them all.
OpHeader DecodeOpHeader(const std::uint8_t* bytes) {
    return {GetBe16(bytes), GetBe16(bytes + 2), GetBe32(bytes + 4)};
}

// Appends to what is there, so a reply can be built up in one buffer. The count byte at 0x137
// comes from numInterfaces but the loop walks record.interfaces: the two must agree, or a reader
// loses its place in the stream.
void AppendDeviceRecord(Bytes& bytes, const DeviceRecord& record, bool withInterfaces) {
    const std::size_t start = bytes.size();
    bytes.resize(start + kDeviceRecordLength);
    // This pointer holds only until the inserts below, which may move the buffer, so the fixed
    // fields are written before them.
    std::uint8_t* p = &bytes[start];
    PutText(p, kPathLength, record.path);
    PutText(p + 0x100, kBusIdLength, record.busId);
    PutBe32(p + 0x120, record.busNum);
    PutBe32(p + 0x124, record.devNum);
    PutBe32(p + 0x128, record.speed);
    PutBe16(p + 0x12C, record.vendorId);
    PutBe16(p + 0x12E, record.productId);
    PutBe16(p + 0x130, record.bcdDevice);
    p[0x132] = record.deviceClass;
    p[0x133] = record.deviceSubClass;
    p[0x134] = record.deviceProtocol;
    p[0x135] = record.configurationValue;
    p[0x136] = record.numConfigurations;
    p[0x137] = record.numInterfaces;
    if (withInterfaces) {
        for (const InterfaceClass& interface : record.interfaces) {
            // The fourth byte is padding, which ReadDevlistReply reads along with the other three
            // and drops.
            bytes.insert(bytes.end(), {interface.interfaceClass, interface.interfaceSubClass,
                                       interface.interfaceProtocol, 0});
        }
    }
}

// Fills the record even when it returns false, so check the result before using it. The interface
// list is only cleared here: ReadDevlistReply appends the entries that follow in its own reply.
bool DecodeDeviceRecord(const std::uint8_t* p, DeviceRecord& record) {
    record.path = FixedText(p, kPathLength);
    record.busId = FixedText(p + 0x100, kBusIdLength);
    record.busNum = GetBe32(p + 0x120);
    record.devNum = GetBe32(p + 0x124);
    record.speed = GetBe32(p + 0x128);
    record.vendorId = GetBe16(p + 0x12C);
    record.productId = GetBe16(p + 0x12E);
    record.bcdDevice = GetBe16(p + 0x130);
    record.deviceClass = p[0x132];
    record.deviceSubClass = p[0x133];
    record.deviceProtocol = p[0x134];
    record.configurationValue = p[0x135];
    record.numConfigurations = p[0x136];
    record.numInterfaces = p[0x137];
    record.interfaces.clear();
    // FixedText gives a full-length string when the zero is absent, so a bus id of kBusIdLength
    // bytes was unterminated and is refused.
    return record.numInterfaces <= kMaxInterfaces && !record.busId.empty() &&
           record.busId.size() < kBusIdLength;
}

Bytes EncodeImportRequest(const std::string& busId) {
    // The buffer must be grown before PutText, which writes in place.
    Bytes bytes = EncodeOpHeader({kVersion, kOpReqImport, 0});
    bytes.resize(kOpHeaderLength + kBusIdLength);
    PutText(&bytes[kOpHeaderLength], kBusIdLength, busId);
    return bytes;
}

// Needs 48 bytes at p: ten big-endian words at offsets 0 to 36, then the setup bytes at 40. Those
// are copied as they stand, because a USB setup packet has its own byte order.
void EncodeUrbHeader(const UrbHeader& header, std::uint8_t* p) {
    const std::uint32_t fields[] = {
        header.command,         header.seqNum,          header.devId,  header.direction,
        header.endpoint,        header.flagsOrStatus,   header.length, header.startFrame,
        header.numberOfPackets, header.intervalOrErrors};
    for (std::size_t i = 0; i < 10; ++i) {
        PutBe32(p + 4 * i, fields[i]);
    }
    std::memcpy(p + 40, header.setup, 8);
}

// Some words mean one thing in a command and another in a reply. They are only split up here; the
// caller reads them according to the command word.
UrbHeader DecodeUrbHeader(const std::uint8_t* p) {
    UrbHeader header;
    header.command = GetBe32(p);
    header.seqNum = GetBe32(p + 4);
    header.devId = GetBe32(p + 8);
    header.direction = GetBe32(p + 12);
    header.endpoint = GetBe32(p + 16);
    header.flagsOrStatus = GetBe32(p + 20);
    header.length = GetBe32(p + 24);
    header.startFrame = GetBe32(p + 28);
    header.numberOfPackets = GetBe32(p + 32);
    header.intervalOrErrors = GetBe32(p + 36);
    std::memcpy(header.setup, p + 40, 8);
    return header;
}

// Collects the records in a local vector and moves it out at the very end, so `devices` is
// unchanged after any failure.
UsbResult ReadDevlistReply(const ReadExactly& read, std::vector<DeviceRecord>& devices) {
    std::uint8_t head[kOpHeaderLength + 4];
    UsbResult result = read(head, sizeof head);
    if (result != UsbResult::Success) {
        return result;
    }
    const OpHeader header = DecodeOpHeader(head);
    const std::uint32_t count = GetBe32(head + kOpHeaderLength);
    // The count is bounded before the vector is sized from it, so a wrong count cannot cause a
    // huge allocation.
    if (header.code != kOpRepDevlist || header.status != 0 || count > kMaxDevices) {
        return UsbResult::Malformed;
    }
    std::vector<DeviceRecord> records(count);
    for (DeviceRecord& record : records) {
        std::uint8_t bytes[kDeviceRecordLength];
        result = read(bytes, sizeof bytes);
        if (result != UsbResult::Success) {
            return result;
        }
        if (!DecodeDeviceRecord(bytes, record)) {
            return UsbResult::Malformed;
        }
        // DecodeDeviceRecord has already limited numInterfaces. The entries must be read for every
        // device, because the next device record starts right behind them.
        for (std::uint8_t i = 0; i < record.numInterfaces; ++i) {
            std::uint8_t interface[kInterfaceRecordLength];
            result = read(interface, sizeof interface);
            if (result != UsbResult::Success) {
                return result;
            }
            record.interfaces.push_back({interface[0], interface[1], interface[2]});
        }
    }
    devices = std::move(records);
    return UsbResult::Success;
}

// Success leaves the stream just behind the device record, where the URB traffic starts.
UsbResult ReadImportReply(const ReadExactly& read, DeviceRecord& device) {
    std::uint8_t head[kOpHeaderLength];
    UsbResult result = read(head, sizeof head);
    if (result != UsbResult::Success) {
        return result;
    }
    const OpHeader header = DecodeOpHeader(head);
    if (header.code != kOpRepImport) {
        return UsbResult::Malformed;
    }
    // Every refusal is reported as Busy, whatever its status number, and no device record is read
    // after it.
    if (header.status != 0) {
        return UsbResult::Busy;
    }
    std::uint8_t bytes[kDeviceRecordLength];
    result = read(bytes, sizeof bytes);
    if (result != UsbResult::Success) {
        return result;
    }
    return DecodeDeviceRecord(bytes, device) ? UsbResult::Success : UsbResult::Malformed;
}

// Takes the direction and the requested length from the caller's own note of the submit, not from
// the reply. An IN reply of length 13 to a request for 512 gives a payload of 13, and length 600
// is Malformed. An OUT reply of length 512 gives 0, since its length only counts the bytes taken
// and no data follows.
UsbResult ReplyPayloadLength(const UrbHeader& reply, bool in, std::uint32_t requested,
                             std::uint32_t& payload) {
    payload = 0;
    if (reply.command == kRetUnlink) {
        return UsbResult::Success;
    }
    // Isochronous replies carry packet descriptors behind their data, which would upset the
    // payload count, so only the two ways to say "no packets" pass.
    if (reply.command != kRetSubmit ||
        (reply.numberOfPackets != kNoIsoPackets && reply.numberOfPackets != 0)) {
        return UsbResult::Malformed;
    }
    if (!in) {
        return UsbResult::Success;
    }
    // A longer payload would not fit the buffer of the transfer that asked for it.
    if (reply.length > requested || reply.length > kMaxTransferLength) {
        return UsbResult::Malformed;
    }
    payload = reply.length;
    return UsbResult::Success;
}

// The speed keeps the struct's default. The interface count is cut to one byte, so `info` must
// have at most 255 interfaces for count and list to agree.
DeviceRecord RecordFromInfo(const UsbDeviceInfo& info, const std::string& busId,
                            std::uint32_t busNum, std::uint32_t devNum) {
    DeviceRecord record;
    record.path = "/sys/devices/platform/korvex-sim/usb1/" + busId;
    record.busId = busId;
    record.busNum = busNum;
    record.devNum = devNum;
    record.vendorId = info.vendorId;
    record.productId = info.productId;
    record.bcdDevice = info.bcdDevice;
    record.deviceClass = info.deviceClass;
    record.deviceSubClass = info.deviceSubClass;
    record.deviceProtocol = info.deviceProtocol;
    record.configurationValue = info.configurationValue;
    record.numConfigurations = 1;
    record.numInterfaces = static_cast<std::uint8_t>(info.interfaces.size());
    for (const UsbInterfaceInfo& interface : info.interfaces) {
        record.interfaces.push_back(
            {interface.interfaceClass, interface.interfaceSubClass, interface.interfaceProtocol});
    }
    return record;
}

// The wire record has no interface numbers, so the position in the list stands in: the second
// entry becomes interface 1. Endpoints stay empty and the serial number is not set, as the record
// carries neither.
UsbDeviceInfo InfoFromRecord(const DeviceRecord& record) {
    UsbDeviceInfo info;
    info.vendorId = record.vendorId;
    info.productId = record.productId;
    info.bcdDevice = record.bcdDevice;
    info.deviceClass = record.deviceClass;
    info.deviceSubClass = record.deviceSubClass;
    info.deviceProtocol = record.deviceProtocol;
    info.configurationValue = record.configurationValue;
    for (std::size_t i = 0; i < record.interfaces.size(); ++i) {
        const InterfaceClass& interface = record.interfaces[i];
        info.interfaces.push_back({static_cast<std::uint8_t>(i),
                                   interface.interfaceClass,
                                   interface.interfaceSubClass,
                                   interface.interfaceProtocol,
                                   {}});
    }
    return info;
}

} // namespace Usb::UsbIp
