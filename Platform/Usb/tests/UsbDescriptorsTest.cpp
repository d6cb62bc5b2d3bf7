/*
 * Runs the USB descriptor builders and parsers against each other, then gives the parsers damaged
 * bytes. A sample configuration is built once per test and either read back field by field or
 * spoiled at a known offset, so the tests lean on the standard descriptor layout. String
 * descriptors get the same treatment, with UTF-8 on the outside and little-endian UTF-16 in the
 * bytes. Each test works on its own local values, so the order of the tests does not matter.
 */
#include "UsbDescriptors.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Usb::Bytes;

// Endpoints are given as address, attributes and packet size. The single interface matters to the
// damage table further down, which counts on the interface starting at byte 9 and the endpoints at
// byte 18.
Usb::UsbConfiguration Camera() {
    Usb::UsbConfiguration configuration;
    configuration.value = 1;
    configuration.interfaces.push_back(
        {0, Usb::kClassStillImage, 1, 1, {{0x01, 2, 512}, {0x81, 2, 512}, {0x82, 3, 8}}});
    return configuration;
}

TEST(UsbDescriptorsTest, ConfigurationReadsBackWhatWasBuilt) {
    const Bytes bytes = Usb::BuildConfigurationDescriptor(Camera());
    // 9 bytes of configuration header, 9 of interface and 7 for each endpoint make 39.
    ASSERT_EQ(9u + 9u + 3 * 7u, bytes.size());
    Usb::UsbConfiguration parsed;
    ASSERT_TRUE(Usb::ParseConfigurationDescriptor(bytes.data(), bytes.size(), parsed));
    ASSERT_EQ(1u, parsed.interfaces.size());
    const auto& endpoints = parsed.interfaces[0].endpoints;
    ASSERT_EQ(3u, endpoints.size());
    EXPECT_EQ(0x81, endpoints[1].address);
    EXPECT_EQ(512, endpoints[1].maxPacketSize);
    EXPECT_EQ(Usb::kTransferTypeInterrupt, endpoints[2].TransferType());
}

TEST(UsbDescriptorsTest, DamagedConfigurationsAreRefused) {
    const Bytes good = Usb::BuildConfigurationDescriptor(Camera());
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
        std::size_t given;
    };
    // Offset 2 is the low byte of the total length: 39 becomes 255, past the end, or 4, less than
    // the header. Offset 9 is the interface's length byte, where zero would keep a parser from
    // advancing, and 18 + 7 is the second endpoint's. The last row writes back the 9 already
    // there, so only the missing byte is wrong.
    const Case cases[] = {
        {"total longer than given", 2, 0xFF, good.size()},
        {"total below header", 2, 4, good.size()},
        {"interface count wrong", 4, 2, good.size()},
        {"descriptor length zero", 9, 0, good.size()},
        {"descriptor runs past total", 18 + 7, 200, good.size()},
        {"interface too short", 9, 5, good.size()},
        {"cut short", 0, 9, good.size() - 1},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        bytes[c.offset] = c.value;
        Usb::UsbConfiguration parsed;
        EXPECT_FALSE(Usb::ParseConfigurationDescriptor(bytes.data(), c.given, parsed)) << c.name;
    }
    // The lengths add up (9 + 7 = 16) and the interface count is 0, so only the endpoint without
    // an interface before it is left to refuse.
    Bytes endpointFirst = {9, 2, 16, 0, 0, 1, 0, 0x80, 50, 7, 5, 0x81, 2, 0, 2, 0};
    Usb::UsbConfiguration parsed;
    EXPECT_FALSE(
        Usb::ParseConfigurationDescriptor(endpointFirst.data(), endpointFirst.size(), parsed));
}

TEST(UsbDescriptorsTest, StringsTravelAsUtf16) {
    const std::string texts[] = {"KX00000001", "Kamera \xC3\xA4", "\xF0\x9F\x93\xB7 snap", ""};
    for (const std::string& text : texts) {
        const Bytes bytes = Usb::BuildStringDescriptor(text);
        std::string parsed = "unchanged";
        ASSERT_TRUE(Usb::ParseStringDescriptor(bytes.data(), bytes.size(), parsed)) << text;
        EXPECT_EQ(text, parsed);
    }
    // The length byte covers a 2-byte header plus 2 bytes per unit, so 254 is the largest even
    // length that fits: 126 of the 300 characters are kept.
    EXPECT_EQ(254u, Usb::BuildStringDescriptor(std::string(300, 'x')).size());
}

TEST(UsbDescriptorsTest, DamagedStringsAreRefusedOrReplaced) {
    std::string text;
    // Five bytes leave three after the header, which is one and a half UTF-16 units.
    const Bytes odd = {5, 3, 'a', 0, 'b'};
    EXPECT_FALSE(Usb::ParseStringDescriptor(odd.data(), odd.size(), text));
    const Bytes longerThanGiven = {8, 3, 'a', 0};
    EXPECT_FALSE(Usb::ParseStringDescriptor(longerThanGiven.data(), longerThanGiven.size(), text));
    const Bytes wrongType = {4, 2, 'a', 0};
    EXPECT_FALSE(Usb::ParseStringDescriptor(wrongType.data(), wrongType.size(), text));
    // 0xD800 opens a surrogate pair, but 'a' follows instead of the second half.
    const Bytes loneSurrogate = {6, 3, 0x00, 0xD8, 'a', 0};
    ASSERT_TRUE(Usb::ParseStringDescriptor(loneSurrogate.data(), loneSurrogate.size(), text));
    // U+FFFD takes the place of the lone half and the 'a' after it survives. The literal is split
    // because "\xBDa" would be read as one longer hex escape.
    EXPECT_EQ("\xEF\xBF\xBD"
              "a",
              text);
}

TEST(UsbDescriptorsTest, DeviceDescriptorNeedsItsEighteenBytes) {
    Usb::UsbDeviceDescriptor device;
    device.vendorId = 0x3A10;
    device.productId = 0x0103;
    device.serialNumberIndex = 3;
    const Bytes bytes = Usb::BuildDeviceDescriptor(device);
    Usb::UsbDeviceDescriptor parsed;
    ASSERT_TRUE(Usb::ParseDeviceDescriptor(bytes.data(), bytes.size(), parsed));
    EXPECT_EQ(0x0103, parsed.productId);
    EXPECT_EQ(3, parsed.serialNumberIndex);
    EXPECT_FALSE(Usb::ParseDeviceDescriptor(bytes.data(), 17, parsed));
}

} // namespace
