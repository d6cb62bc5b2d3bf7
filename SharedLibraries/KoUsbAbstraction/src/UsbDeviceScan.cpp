/*
 * Finds USB devices in the I/O Registry and reads their identifiers, serial number, driver
 * services and disk names. ForEachService walks the services of a class and hands each one to a
 * visitor, which gets at the device through DeviceInterface. EnumerateMatchedDevice narrows this
 * to listed devices with the wanted driver below them, while EnumerateUsbIdentifiers takes
 * whatever answers.
 */
#include "UsbDeviceScan.h"

#include "IOKitUserRegistry.h"
#include "IOUSBLib.h"
#include "KoDeviceLog.h"
#include "KoLogger.h"
#include "UsbDescriptors.h"
#include "XpSystemInfo.h"

#include <algorithm>
#include <array>
#include <string>

using KoDeviceLog::kError;
using KoDeviceLog::kInfo;
using KoDeviceLog::kWarning;

namespace {

constexpr std::size_t kSerialDescriptorRoom = 256;
constexpr std::size_t kSerialTextLimit = 255;

// The newer USB family's class from system version 10.11 on, the older one before.
const char* UsbDeviceClass() {
    // Version 10.10 gives the older class, 10.11 and 11.0 the newer one. If the version cannot be
    // read, the older class is used.
    XpSystemInfo::platformType type;
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (XpSystemInfo::GetPlatformInfo(&type, &major, &minor, &patch) == kXpErrSuccess &&
        (major > 10 || (major == 10 && minor >= 11)))
        return "IOUSBHostDevice";
    return "IOUSBDevice";
}

// The plug-in is just the way to the device interface and is dropped on return. Null means the
// service is to be skipped.
std::shared_ptr<IOUSBDeviceInterface182> DeviceInterface(io_service_t service) {
    std::unique_ptr<IOCFPlugInInterface> plugIn;
    if (IOCreatePlugInInterfaceForService(service, IOUSBPlugInType::kIOUSBDeviceUserClientType,
                                          &plugIn) != kIOReturnSuccess ||
        plugIn == nullptr)
        return nullptr;
    return plugIn->QueryInterface(IOUSBInterfaceId::kIOUSBDeviceInterfaceID182);
}

XpStringT<char> ReadSerial(IOUSBDeviceInterface182& device) {
    std::uint8_t index = 0;
    // Index 0 is how a USB device says it has no serial number string.
    if (device.USBGetSerialNumberStringIndex(&index) != kIOReturnSuccess || index == 0)
        return XpStringT<char>();
    std::array<std::uint8_t, kSerialDescriptorRoom> bytes{};
    IOUSBDevRequest request;
    request.requestType = Usb::kEndpointDirectionIn;
    request.request = Usb::kRequestGetDescriptor;
    // The descriptor type goes in the high byte and the string index in the low byte: type 3 with
    // index 2 gives 0x0302.
    request.value = static_cast<std::uint16_t>(Usb::kDescriptorString << 8 | index);
    request.index = Usb::kLanguageEnglishUs;
    request.length = kSerialDescriptorRoom;
    request.data = bytes.data();
    if (device.DeviceRequest(&request) != kIOReturnSuccess)
        return XpStringT<char>();
    // Only the bytes that really arrived are passed on, which can be fewer than the room
    // requested.
    return SerialFromDescriptor(bytes.data(), request.lengthDone);
}

// The driver services below the device and the BSD name below each.
void ReadDriverServices(io_service_t device, const char* driverClass, UsbDeviceProperty& record) {
    io_iterator_t below = IO_OBJECT_NULL;
    const kern_return_t result = IORegistryEntryCreateIterator(
        device, kIOServicePlane, kIORegistryIterateRecursively, &below);
    if (result != kIOReturnSuccess) {
        KoDeviceLog::Log(kError, LOGCAT_USB,
                         "IOKitObjectFindParentOfClass: cannot create parent iterator: error "
                         "0x%08X (%d)",
                         result, static_cast<int>(result));
        return;
    }
    // An iterator turns invalid when the registry changes under it; resetting starts the walk
    // again from the top.
    if (!IOIteratorIsValid(below))
        IOIteratorReset(below);
    for (io_object_t entry = IOIteratorNext(below); entry != IO_OBJECT_NULL;
         entry = IOIteratorNext(below)) {
        if (IOObjectConformsTo(entry, driverClass)) {
            // The disk's name sits on an entry somewhere below the driver service, so the search
            // goes down recursively from there.
            const auto name = std::dynamic_pointer_cast<OSString>(IORegistryEntrySearchCFProperty(
                entry, kIOServicePlane, "BSD Name", kIORegistryIterateRecursively));
            if (name == nullptr) {
                KoDeviceLog::Log(kWarning, LOGCAT_USB, "BSDName is NULL");
            } else {
                KoDeviceLog::Log(kInfo, LOGCAT_USB, "BSDName = %s", name->getCStringNoCopy());
                record.bsdNames.emplace_back(name->getCStringNoCopy());
            }
            // Added even without a BSD name, so `bsdNames` can be shorter than `kextServices` and
            // their indexes need not correspond. The record takes its own retain, which lets the
            // iterator's reference be released below.
            record.kextServices.emplace_back(entry);
        }
        IOObjectRelease(entry);
    }
    IOObjectRelease(below);
}

// VID and PID must match within one entry. An empty list matches nothing, so no device is found
// until identifiers are set.
bool Listed(const std::vector<KoVidPid>& vidPid, std::uint16_t vid, std::uint16_t pid) {
    return std::any_of(vidPid.begin(), vidPid.end(), [&](const KoVidPid& entry) {
        return entry.GetVid() == vid && entry.GetPid() == pid;
    });
}

// The visitor only borrows the handle, which is released right after it returns; to keep it, it
// must retain it. A failed lookup looks the same as finding no services.
template <class Visit>
void ForEachService(const char* usbClass, Visit visit) {
    io_iterator_t services = IO_OBJECT_NULL;
    if (IOServiceGetMatchingServices(kIOMainPortDefault, IOServiceMatching(usbClass), &services) !=
        kIOReturnSuccess)
        return;
    for (io_service_t service = IOIteratorNext(services); service != IO_OBJECT_NULL;
         service = IOIteratorNext(services)) {
        visit(service);
        IOObjectRelease(service);
    }
    IOObjectRelease(services);
}

// Cuts the text to at most `limit` bytes without splitting a character.
void CutUtf8(std::string& text, std::size_t limit) {
    if (text.size() <= limit)
        return;
    std::size_t end = limit;
    // `text[end]` is the first byte to be dropped. If it is a continuation byte, the cut would
    // fall inside a character, so it moves back to that character's lead byte. With a limit of 255
    // and a three-byte character at 254 to 256, 254 bytes remain.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

} // namespace

XpStringT<char> SerialFromDescriptor(const std::uint8_t* bytes, std::size_t length) {
    if (bytes == nullptr || length < 2 || length > kSerialDescriptorRoom)
        return XpStringT<char>();
    // Read as far as it came when the descriptor claims more than that.
    const std::size_t used = std::min<std::size_t>(bytes[0] < 2 ? length : bytes[0], length);
    std::vector<std::uint8_t> descriptor(bytes, bytes + used);
    // The text is in two-byte units, so an odd last byte is left out of the stated length: 21 used
    // bytes become 2 + 19 / 2 * 2 = 20. The change is made in a copy because the input is const.
    descriptor[0] = static_cast<std::uint8_t>(2 + (used - 2) / 2 * 2);
    std::string text;
    if (!Usb::ParseStringDescriptor(descriptor.data(), descriptor.size(), text))
        return XpStringT<char>();
    CutUtf8(text, kSerialTextLimit);
    return XpStringT<char>(text);
}

// Devices are kept in the order the registry returns them, which decides which one is at the
// front.
std::size_t EnumerateMatchedDevice(const std::vector<KoVidPid>& vidPid, const char* driverClass,
                                   std::vector<UsbDeviceProperty>& devices) {
    // Old records go first, along with the service handles they retain, even if the new scan finds
    // nothing.
    devices.clear();
    ForEachService(UsbDeviceClass(), [&](io_service_t service) {
        const auto device = DeviceInterface(service);
        if (device == nullptr)
            return;
        UsbDeviceProperty record;
        device->GetDeviceVendor(&record.vid);
        device->GetDeviceProduct(&record.pid);
        // A device that is not listed is not asked for more: its serial number would need a
        // request to a device that another program may be using.
        if (!Listed(vidPid, record.vid, record.pid))
            return;
        record.serial = ReadSerial(*device);
        ReadDriverServices(service, driverClass, record);
        KoDeviceLog::Log(kInfo, LOGCAT_USB, "VID=0x%x PID=0x%x SerialNumber=\"%s\"", record.vid,
                         record.pid, record.serial.IsEmpty() ? "" : record.serial.GetBuffer());
        // A listed camera whose driver is not below it is logged but not counted, so each record
        // returned has at least one service to open.
        if (record.kextServices.empty()) {
            KoDeviceLog::Log(kError, LOGCAT_USB, "vecService is empty");
            return;
        }
        devices.push_back(std::move(record));
    });
    return devices.size();
}

// Adds to what `out` already holds and keeps duplicates: two devices of one model give two equal
// entries.
void EnumerateUsbIdentifiers(const char* usbClass, std::vector<KoVidPid>& out) {
    ForEachService(usbClass, [&](io_service_t service) {
        const auto device = DeviceInterface(service);
        if (device == nullptr)
            return;
        std::uint16_t vid = 0;
        std::uint16_t pid = 0;
        device->GetDeviceVendor(&vid);
        device->GetDeviceProduct(&pid);
        out.emplace_back(vid, pid);
    });
}
