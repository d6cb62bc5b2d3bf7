#pragma once

#include "UsbDeviceHandle.h"
#include "UsbResult.h"
#include "UsbTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Usb {

// The standard device descriptor (18 bytes).
struct UsbDeviceDescriptor {
    std::uint16_t bcdUsb = 0x0200;
    std::uint8_t deviceClass = 0;
    std::uint8_t deviceSubClass = 0;
    std::uint8_t deviceProtocol = 0;
    std::uint8_t maxPacketSize0 = 64;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0;
    std::uint8_t manufacturerIndex = 0;
    std::uint8_t productIndex = 0;
    std::uint8_t serialNumberIndex = 0;
    std::uint8_t numConfigurations = 1;
};

// One configuration with its interfaces and their endpoints (alternate setting 0 only).
struct UsbConfiguration {
    std::uint8_t value = 1;
    std::vector<UsbInterfaceInfo> interfaces;
};

constexpr std::size_t kDeviceDescriptorLength = 18;
constexpr std::size_t kConfigurationHeaderLength = 9;
constexpr std::uint16_t kLanguageEnglishUs = 0x0409;

// Readers check every length field against the bytes given and refuse (false) what does not
// fit; they never read past `length`.
bool ParseDeviceDescriptor(const std::uint8_t* bytes, std::size_t length,
                           UsbDeviceDescriptor& descriptor);
// The whole configuration (wTotalLength bytes): header, interfaces, endpoints; descriptors of
// other types in between are skipped.
bool ParseConfigurationDescriptor(const std::uint8_t* bytes, std::size_t length,
                                  UsbConfiguration& configuration);
// A string descriptor's UTF-16LE text as UTF-8; unpaired surrogates become U+FFFD.
bool ParseStringDescriptor(const std::uint8_t* bytes, std::size_t length, std::string& text);

Bytes BuildDeviceDescriptor(const UsbDeviceDescriptor& descriptor);
Bytes BuildConfigurationDescriptor(const UsbConfiguration& configuration);
// Texts longer than a descriptor holds (126 UTF-16 units) are cut.
Bytes BuildStringDescriptor(const std::string& utf8);
Bytes BuildLanguageDescriptor();

// The device's identifiers and classes with the configuration's interfaces; id and serial
// number are left empty.
UsbDeviceInfo DeviceInfoFrom(const UsbDeviceDescriptor& device,
                             const UsbConfiguration& configuration);

// Asks an opened device for its descriptors over endpoint 0 and fills everything of `info`
// but its id: identifiers, classes, the first configuration's interfaces, the serial number.
UsbResult ReadDeviceInfo(UsbDeviceHandle& handle, UsbDeviceInfo& info, unsigned timeoutMs);

} // namespace Usb
