#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Usb {

using Bytes = std::vector<std::uint8_t>;

// Bytes that the caller owns, read only for as long as the call that receives them runs.
struct BytesView {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
};

// The number of bytes in `count` pieces.
inline std::size_t TotalLength(const BytesView* pieces, std::size_t count) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        length += pieces[i].length;
    }
    return length;
}

// Endpoint addresses carry the direction in bit 7 (set: device to host).
constexpr std::uint8_t kEndpointDirectionIn = 0x80;
constexpr std::uint8_t kTransferTypeBulk = 0x02;
constexpr std::uint8_t kTransferTypeInterrupt = 0x03;

constexpr std::uint8_t kClassStillImage = 0x06;
constexpr std::uint8_t kClassMassStorage = 0x08;
constexpr std::uint8_t kClassVendorSpecific = 0xFF;

// The eight bytes that open every control transfer (little-endian on the wire).
struct UsbSetup {
    std::uint8_t requestType = 0; // bit 7 set: device to host
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;

    bool IsIn() const { return (requestType & kEndpointDirectionIn) != 0; }
    std::array<std::uint8_t, 8> Pack() const;
    static UsbSetup Unpack(const std::uint8_t* bytes);
};

// Standard requests and descriptor types the stand-ins use.
constexpr std::uint8_t kRequestClearFeature = 0x01;
constexpr std::uint8_t kRequestGetDescriptor = 0x06;
constexpr std::uint8_t kRequestSetConfiguration = 0x09;
constexpr std::uint8_t kRecipientEndpoint =
    0x02; // request type of a host-to-device endpoint request
constexpr std::uint16_t kFeatureEndpointHalt = 0x00;
constexpr std::uint8_t kDescriptorDevice = 0x01;
constexpr std::uint8_t kDescriptorConfiguration = 0x02;
constexpr std::uint8_t kDescriptorString = 0x03;
constexpr std::uint8_t kDescriptorInterface = 0x04;
constexpr std::uint8_t kDescriptorEndpoint = 0x05;

struct UsbEndpointInfo {
    std::uint8_t address = 0;    // with kEndpointDirectionIn for IN endpoints
    std::uint8_t attributes = 0; // transfer type in bits 0-1
    std::uint16_t maxPacketSize = 0;

    std::uint8_t TransferType() const { return attributes & 0x03; }
    bool IsIn() const { return (address & kEndpointDirectionIn) != 0; }
};

struct UsbInterfaceInfo {
    std::uint8_t number = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
    std::vector<UsbEndpointInfo> endpoints;
};

// What the bus tells about one attached device: its identifiers, its classes, the
// interfaces of its active configuration and its serial number.
struct UsbDeviceInfo {
    std::string id; // names the device to UsbBackend::Open; unique on the bus, changes on re-plug
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0;
    std::uint8_t deviceClass = 0;
    std::uint8_t deviceSubClass = 0;
    std::uint8_t deviceProtocol = 0;
    std::uint8_t configurationValue = 0;
    std::string serialNumber; // empty when the device has none or could not be asked
    std::vector<UsbInterfaceInfo> interfaces;

    // Whether the device or one of its interfaces has the class.
    bool HasClass(std::uint8_t usbClass) const;
};

} // namespace Usb
