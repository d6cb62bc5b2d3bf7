/*
 * Translates between USB descriptors as bytes and the structs the rest of the program uses, and
 * reads a device's description through an open handle. The parse functions check lengths and types
 * before they take fields and write their output only on success; the build functions lay out the
 * same formats in the other direction. ReadDeviceInfo joins the parts: it fetches the device
 * descriptor, the configuration header, the whole configuration and, if there is one, the serial
 * number string, each with its own control transfer.
 */
#include "UsbDescriptors.h"

#include "UsbByteOrder.h"

namespace Usb {
namespace {

constexpr std::size_t kInterfaceLength = 9;
constexpr std::size_t kEndpointLength = 7;
// The length byte must hold the whole descriptor: 2 header bytes plus 126 units of 2 bytes make
// 254, the largest even number that fits.
constexpr std::size_t kMaxStringUnits = 126;
// Limits what ReadDeviceInfo requests on the word of the device, whose 16-bit total length could
// otherwise ask for up to 65535 bytes.
constexpr std::size_t kMaxConfigurationLength = 4096;

// Writes one to four bytes depending on the size of the code point; 0x20AC, for example, becomes
// E2 82 AC. Surrogates are not checked here, so ParseStringDescriptor replaces them before
// calling.
void AppendUtf8(std::string& text, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `i`; malformed bytes become U+FFFD, one byte at a time.
std::uint32_t NextCodePoint(const std::string& text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    // Number of continuation bytes that must follow the lead. 4 is no real count: it marks a byte
    // from 0x80 to 0xBF, which cannot start a sequence.
    std::size_t count = lead < 0x80    ? 0
                        : lead >= 0xF0 ? 3
                        : lead >= 0xE0 ? 2
                        : lead >= 0xC0 ? 1
                                       : 4;
    if (count == 0) {
        ++i;
        return lead;
    }
    // The last byte of the sequence sits at i + count, so that index has to lie inside the text.
    if (count == 4 || i + count >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F for one continuation byte, 0x0F for
    // two, 0x07 for three.
    std::uint32_t codePoint = lead & (0x3F >> count);
    for (std::size_t k = 1; k <= count; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Steps over the lead byte only, so that the bytes after it, which may start a valid
            // character, are decoded afresh.
            ++i;
            return 0xFFFD;
        }
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    i += count + 1;
    return codePoint;
}

// On return bytes holds exactly what the device sent, or nothing after a failure. A device may
// send less than length and the result is still Success, so callers have to check the size
// themselves.
UsbResult GetDescriptor(UsbDeviceHandle& handle, std::uint8_t type, std::uint8_t index,
                        std::uint16_t language, Bytes& bytes, std::uint16_t length,
                        unsigned timeoutMs) {
    UsbSetup setup;
    setup.requestType = kEndpointDirectionIn;
    setup.request = kRequestGetDescriptor;
    // The descriptor type goes into the high byte and the index into the low byte: type 3 with
    // index 2 gives 0x0302.
    setup.value = static_cast<std::uint16_t>((type << 8) | index);
    setup.index = language;
    setup.length = length;
    bytes.assign(length, 0);
    std::size_t actual = 0;
    const UsbResult result = handle.Control(setup, bytes.data(), actual, timeoutMs);
    bytes.resize(result == UsbResult::Success ? actual : 0);
    return result;
}

// Asks for 255 bytes, the most a one-byte length can announce, so a single request is enough
// without knowing the size first.
UsbResult ReadString(UsbDeviceHandle& handle, std::uint8_t index, std::uint16_t language,
                     std::string& text, unsigned timeoutMs) {
    Bytes bytes;
    const UsbResult result =
        GetDescriptor(handle, kDescriptorString, index, language, bytes, 255, timeoutMs);
    if (result != UsbResult::Success) {
        return result;
    }
    return ParseStringDescriptor(bytes.data(), bytes.size(), text) ? UsbResult::Success
                                                                   : UsbResult::Malformed;
}

} // namespace

// A descriptor that announces more than the standard length is accepted and its extra bytes are
// ignored; a shorter one is refused, since the fields are read at fixed offsets up to byte 17.
bool ParseDeviceDescriptor(const std::uint8_t* bytes, std::size_t length,
                           UsbDeviceDescriptor& descriptor) {
    if (bytes == nullptr || length < kDeviceDescriptorLength ||
        bytes[0] < kDeviceDescriptorLength || bytes[1] != kDescriptorDevice) {
        return false;
    }
    descriptor.bcdUsb = GetLe16(bytes + 2);
    descriptor.deviceClass = bytes[4];
    descriptor.deviceSubClass = bytes[5];
    descriptor.deviceProtocol = bytes[6];
    descriptor.maxPacketSize0 = bytes[7];
    descriptor.vendorId = GetLe16(bytes + 8);
    descriptor.productId = GetLe16(bytes + 10);
    descriptor.bcdDevice = GetLe16(bytes + 12);
    descriptor.manufacturerIndex = bytes[14];
    descriptor.productIndex = bytes[15];
    descriptor.serialNumberIndex = bytes[16];
    descriptor.numConfigurations = bytes[17];
    return true;
}

// Walks the chain of descriptors behind the configuration header, where each one starts with its
// own length and type. Types other than interface and endpoint are stepped over by their length.
// The result grows in a local and is moved out at the end, so a failure halfway leaves the
// caller's configuration as it was.
bool ParseConfigurationDescriptor(const std::uint8_t* bytes, std::size_t length,
                                  UsbConfiguration& configuration) {
    if (bytes == nullptr || length < kConfigurationHeaderLength ||
        bytes[0] < kConfigurationHeaderLength || bytes[1] != kDescriptorConfiguration) {
        return false;
    }
    const std::size_t total = GetLe16(bytes + 2);
    // A total beyond length means the buffer holds only part of the configuration. Bytes after
    // total are ignored.
    if (total < kConfigurationHeaderLength || total > length) {
        return false;
    }
    UsbConfiguration parsed;
    parsed.value = bytes[5];
    // Starts at the length the header gives for itself, not at the constant, so a longer header is
    // skipped whole.
    std::size_t offset = bytes[0];
    while (offset < total) {
        // Length and type must both be there before they are read.
        if (total - offset < 2) {
            return false;
        }
        const std::size_t size = bytes[offset];
        const std::uint8_t type = bytes[offset + 1];
        // A size of 0 would keep offset in place and loop forever, and a size past the end would
        // let the field reads below leave the buffer.
        if (size < 2 || size > total - offset) {
            return false;
        }
        const std::uint8_t* d = bytes + offset;
        if (type == kDescriptorInterface) {
            if (size < kInterfaceLength) {
                return false;
            }
            if (d[3] == 0) { // alternate setting 0 only
                parsed.interfaces.push_back({d[2], d[5], d[6], d[7], {}});
            }
        } else if (type == kDescriptorEndpoint) {
            // An endpoint belongs to the interface before it, so one that comes before the first
            // interface makes the data malformed.
            if (size < kEndpointLength || parsed.interfaces.empty()) {
                return false;
            }
            parsed.interfaces.back().endpoints.push_back({d[2], d[3], GetLe16(d + 4)});
        }
        offset += size;
    }
    // The header counts interfaces, not their alternate settings, which is why it is compared with
    // the list that holds only alternate setting 0.
    if (parsed.interfaces.size() != bytes[4]) {
        return false;
    }
    configuration = std::move(parsed);
    return true;
}

// Decodes UTF-16 in little-endian order into UTF-8. The descriptor's own length byte decides how
// much is read: it must be even and may be smaller than length, but not larger. A length of 2
// gives an empty text.
bool ParseStringDescriptor(const std::uint8_t* bytes, std::size_t length, std::string& text) {
    if (bytes == nullptr || length < 2 || bytes[1] != kDescriptorString || bytes[0] > length ||
        bytes[0] < 2 || bytes[0] % 2 != 0) {
        return false;
    }
    std::string decoded;
    const std::size_t units = (bytes[0] - 2) / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t unit = GetLe16(bytes + 2 + 2 * i);
        // A high surrogate followed by a low one forms a single code point: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
            const std::uint32_t low = GetLe16(bytes + 4 + 2 * i);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(decoded, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Steps over the low half; the loop itself steps over the high one.
                ++i;
                continue;
            }
        }
        // A surrogate without its partner has no valid UTF-8 form and becomes U+FFFD.
        AppendUtf8(decoded, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    text = std::move(decoded);
    return true;
}

// Uses the same offsets as ParseDeviceDescriptor; a change to one has to be made in the other.
Bytes BuildDeviceDescriptor(const UsbDeviceDescriptor& descriptor) {
    Bytes bytes(kDeviceDescriptorLength, 0);
    bytes[0] = kDeviceDescriptorLength;
    bytes[1] = kDescriptorDevice;
    PutLe16(&bytes[2], descriptor.bcdUsb);
    bytes[4] = descriptor.deviceClass;
    bytes[5] = descriptor.deviceSubClass;
    bytes[6] = descriptor.deviceProtocol;
    bytes[7] = descriptor.maxPacketSize0;
    PutLe16(&bytes[8], descriptor.vendorId);
    PutLe16(&bytes[10], descriptor.productId);
    PutLe16(&bytes[12], descriptor.bcdDevice);
    bytes[14] = descriptor.manufacturerIndex;
    bytes[15] = descriptor.productIndex;
    bytes[16] = descriptor.serialNumberIndex;
    bytes[17] = descriptor.numConfigurations;
    return bytes;
}

// Appends each interface followed directly by its endpoints, the order
// ParseConfigurationDescriptor relies on to assign them. The total length at offset 2 stays zero
// until everything has been appended.
Bytes BuildConfigurationDescriptor(const UsbConfiguration& configuration) {
    Bytes bytes{kConfigurationHeaderLength,
                kDescriptorConfiguration,
                0,
                0,
                static_cast<std::uint8_t>(configuration.interfaces.size()),
                configuration.value,
                0,
                0x80,
                250};
    for (const UsbInterfaceInfo& interface : configuration.interfaces) {
        // The 0 after the interface number is the alternate setting, the only one the parser
        // keeps.
        bytes.insert(bytes.end(), {kInterfaceLength, kDescriptorInterface, interface.number, 0,
                                   static_cast<std::uint8_t>(interface.endpoints.size()),
                                   interface.interfaceClass, interface.interfaceSubClass,
                                   interface.interfaceProtocol, 0});
        for (const UsbEndpointInfo& endpoint : interface.endpoints) {
            bytes.insert(bytes.end(), {kEndpointLength, kDescriptorEndpoint, endpoint.address,
                                       endpoint.attributes, 0, 0, 0});
            // Three bytes before the end is offset 4 of the 7-byte endpoint descriptor, where the
            // packet size belongs; the byte after it stays zero.
            PutLe16(&bytes[bytes.size() - 3], endpoint.maxPacketSize);
        }
    }
    // Covers the header and all that follows it, so it can only be filled in now.
    PutLe16(&bytes[2], static_cast<std::uint16_t>(bytes.size()));
    return bytes;
}

// Converts UTF-8 to little-endian UTF-16 and cuts text that does not fit. The length byte is a
// placeholder until the end.
Bytes BuildStringDescriptor(const std::string& utf8) {
    Bytes bytes{2, kDescriptorString};
    const auto putUnit = [&](std::uint32_t unit) {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const std::uint32_t codePoint = NextCodePoint(utf8, i);
        const std::size_t units = codePoint >= 0x10000 ? 2 : 1;
        // Checks the whole code point before writing any of it, so the cut never leaves half a
        // surrogate pair. With 125 units written, a pair would make 127 and the text ends there.
        if ((bytes.size() - 2) / 2 + units > kMaxStringUnits) {
            break;
        }
        if (units == 2) {
            // Splits the value into two halves of 10 bits: 0x1F600 less 0x10000 is 0xF600, which
            // gives D83D and DE00.
            putUnit(0xD800 + ((codePoint - 0x10000) >> 10));
            putUnit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            putUnit(codePoint);
        }
    }
    bytes[0] = static_cast<std::uint8_t>(bytes.size());
    return bytes;
}

// Two header bytes and one 16-bit language id, low byte first, hence the length of 4.
Bytes BuildLanguageDescriptor() {
    return {4, kDescriptorString, kLanguageEnglishUs & 0xFF, kLanguageEnglishUs >> 8};
}

// Leaves id and serialNumber unset, as neither is part of these descriptors; ReadDeviceInfo fills
// them in afterwards.
UsbDeviceInfo DeviceInfoFrom(const UsbDeviceDescriptor& device,
                             const UsbConfiguration& configuration) {
    UsbDeviceInfo info;
    info.vendorId = device.vendorId;
    info.productId = device.productId;
    info.bcdDevice = device.bcdDevice;
    info.deviceClass = device.deviceClass;
    info.deviceSubClass = device.deviceSubClass;
    info.deviceProtocol = device.deviceProtocol;
    info.configurationValue = configuration.value;
    info.interfaces = configuration.interfaces;
    return info;
}

// Writes to info only when every step has succeeded, and keeps the id the caller had put there.
// timeoutMs applies to each transfer separately, so the whole call can take several times as long.
UsbResult ReadDeviceInfo(UsbDeviceHandle& handle, UsbDeviceInfo& info, unsigned timeoutMs) {
    Bytes bytes;
    UsbResult result =
        GetDescriptor(handle, kDescriptorDevice, 0, 0, bytes, kDeviceDescriptorLength, timeoutMs);
    UsbDeviceDescriptor device;
    if (result != UsbResult::Success) {
        return result;
    }
    if (!ParseDeviceDescriptor(bytes.data(), bytes.size(), device)) {
        return UsbResult::Malformed;
    }
    // Reads just the header first, because the length of the full configuration is only known from
    // it.
    result = GetDescriptor(handle, kDescriptorConfiguration, 0, 0, bytes,
                           kConfigurationHeaderLength, timeoutMs);
    if (result != UsbResult::Success) {
        return result;
    }
    // A short answer still counts as Success, so the size is checked before bytes are indexed.
    if (bytes.size() < kConfigurationHeaderLength || bytes[1] != kDescriptorConfiguration) {
        return UsbResult::Malformed;
    }
    const std::uint16_t total = GetLe16(bytes.data() + 2);
    if (total < kConfigurationHeaderLength || total > kMaxConfigurationLength) {
        return UsbResult::Malformed;
    }
    // Fetches the configuration again from its start, replacing the header in bytes. If the device
    // now sends less than total, the parser refuses it.
    result = GetDescriptor(handle, kDescriptorConfiguration, 0, 0, bytes, total, timeoutMs);
    UsbConfiguration configuration;
    if (result != UsbResult::Success) {
        return result;
    }
    if (!ParseConfigurationDescriptor(bytes.data(), bytes.size(), configuration)) {
        return UsbResult::Malformed;
    }
    std::string serial;
    // Index 0 means that the device has no serial number string; the serial then stays empty. An
    // announced string that cannot be read fails the whole call.
    if (device.serialNumberIndex != 0) {
        result =
            ReadString(handle, device.serialNumberIndex, kLanguageEnglishUs, serial, timeoutMs);
        if (result != UsbResult::Success) {
            return result;
        }
    }
    // The next line replaces info as a whole, so the id has to be carried across.
    const std::string id = info.id;
    info = DeviceInfoFrom(device, configuration);
    info.id = id;
    info.serialNumber = std::move(serial);
    return UsbResult::Success;
}

} // namespace Usb
