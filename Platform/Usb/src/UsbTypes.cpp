/*
 * Converts the eight-byte USB setup packet to and from its fields, the 16-bit ones little-endian,
 * and checks whether a device has a given class.
 */
#include "UsbTypes.h"

#include "UsbByteOrder.h"

namespace Usb {

std::array<std::uint8_t, 8> UsbSetup::Pack() const {
    std::array<std::uint8_t, 8> bytes{requestType, request};
    PutLe16(bytes.data() + 2, value);
    PutLe16(bytes.data() + 4, index);
    PutLe16(bytes.data() + 6, length);
    return bytes;
}

// Reads exactly eight bytes with no length check.
UsbSetup UsbSetup::Unpack(const std::uint8_t* bytes) {
    UsbSetup setup;
    setup.requestType = bytes[0];
    setup.request = bytes[1];
    setup.value = GetLe16(bytes + 2);
    setup.index = GetLe16(bytes + 4);
    setup.length = GetLe16(bytes + 6);
    return setup;
}

bool UsbDeviceInfo::HasClass(std::uint8_t usbClass) const {
    if (deviceClass == usbClass) {
        return true;
    }
    // Many devices leave the device class at 0 and give a class per interface, so the interfaces
    // must be searched too.
    for (const UsbInterfaceInfo& interface : interfaces) {
        if (interface.interfaceClass == usbClass) {
            return true;
        }
    }
    return false;
}

} // namespace Usb
