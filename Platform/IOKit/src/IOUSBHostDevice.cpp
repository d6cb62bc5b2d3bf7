/*
 * Publishes a USB device's identity as properties and performs control requests on it. Requests go
 * through a connection lent by holdConnection if there is one, and otherwise through a handle
 * opened for that single request. The mutex protects the connection pointer and the cached serial
 * number index, and is not held during bus traffic.
 */
#include "IOUSBHostDevice.h"

#include "UsbDescriptors.h"

#include <array>

const OSMetaClass gIOUSBDeviceMetaClass("IOUSBDevice", &IOService::gMetaClass);
const OSMetaClass IOUSBHostDevice::gMetaClass("IOUSBHostDevice", &gIOUSBDeviceMetaClass);

IOUSBHostDevice::IOUSBHostDevice(Usb::UsbBackend& bus, Usb::UsbDeviceInfo info)
    : bus_(bus), info_(std::move(info)) {
    setProperty("idVendor", info_.vendorId, 16);
    setProperty("idProduct", info_.productId, 16);
    setProperty("USB Serial Number", info_.serialNumber.c_str());
}

void IOUSBHostDevice::holdConnection(std::shared_ptr<Usb::UsbDeviceHandle> connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces any earlier connection; passing null returns the device to opening a handle per
    // request.
    connection_ = std::move(connection);
}

IOReturn IOUSBHostDevice::deviceRequest(const Usb::UsbSetup& setup, std::uint8_t* data,
                                        std::size_t* actual) {
    if (actual == nullptr || (setup.length != 0 && data == nullptr))
        return kIOReturnBadArgument;
    *actual = 0;
    if (isInactive())
        return kIOReturnNotAttached;
    std::shared_ptr<Usb::UsbDeviceHandle> connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This reference keeps the connection alive through the request even if holdConnection
        // swaps it meanwhile.
        connection = connection_;
    }
    if (connection == nullptr) {
        std::unique_ptr<Usb::UsbDeviceHandle> opened;
        const Usb::UsbResult result = bus_.Open(info_.id, opened);
        if (result == Usb::UsbResult::Busy)
            return kIOReturnExclusiveAccess;
        if (result != Usb::UsbResult::Success)
            return kIOReturnNotAttached;
        // Only this local owns the new handle, so it is released when the request ends.
        connection = std::move(opened);
    }
    switch (connection->Control(setup, data, *actual, kRequestTimeoutMs)) {
    case Usb::UsbResult::Success:
        return kIOReturnSuccess;
    case Usb::UsbResult::NoDevice:
        return kIOReturnNotAttached;
    default:
        return kIOReturnError;
    }
}

std::uint8_t IOUSBHostDevice::serialNumberStringIndex() {
    {
        // The lock ends with this block because deviceRequest takes the same mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        if (serialIndexRead_)
            return serialIndex_;
    }
    Usb::UsbSetup setup;
    setup.requestType = Usb::kEndpointDirectionIn;
    setup.request = Usb::kRequestGetDescriptor;
    // The high byte selects the descriptor type and the low byte, 0 here, its index.
    setup.value = Usb::kDescriptorDevice << 8;
    setup.length = Usb::kDeviceDescriptorLength;
    std::array<std::uint8_t, Usb::kDeviceDescriptorLength> bytes{};
    std::size_t actual = 0;
    Usb::UsbDeviceDescriptor descriptor;
    // A failed read is not cached, so the next call asks the device again.
    if (deviceRequest(setup, bytes.data(), &actual) != kIOReturnSuccess ||
        !Usb::ParseDeviceDescriptor(bytes.data(), actual, descriptor))
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    serialIndexRead_ = true;
    serialIndex_ = descriptor.serialNumberIndex;
    return serialIndex_;
}
