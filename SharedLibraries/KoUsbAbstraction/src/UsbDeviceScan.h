#pragma once

#include "KoVidPid.h"
#include "RetainedService.h"
#include "XpString.h"

#include <cstdint>
#include <vector>

// One supported device found in the registry.
struct UsbDeviceProperty {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    XpStringT<char> serial; // empty when the device has none
    // The "BSD Name" below each driver service, in registry order.
    std::vector<XpStringT<char>> bsdNames;
    io_connect_t connection = IO_OBJECT_NULL;
    // Every entry below the device that is the kernel extension's driver.
    std::vector<RetainedService> kextServices;
};

constexpr const char* kKextDriverClass = "com_quor_driver_dodudaDeviceInfo00";

// The USB devices of the list's identifiers that have the driver below them, in registry
// order; `devices` is replaced. Returns their number.
std::size_t EnumerateMatchedDevice(const std::vector<KoVidPid>& vidPid, const char* driverClass,
                                   std::vector<UsbDeviceProperty>& devices);

// The vendor and product identifier of every service of the class, in iteration order.
void EnumerateUsbIdentifiers(const char* usbClass, std::vector<KoVidPid>& out);

// A serial-number string descriptor of `length` bytes as UTF-8 of at most 255 bytes; empty
// for fewer than 2 bytes or more than 256.
XpStringT<char> SerialFromDescriptor(const std::uint8_t* bytes, std::size_t length);
