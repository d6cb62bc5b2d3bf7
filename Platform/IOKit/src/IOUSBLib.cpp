/*
 * Lets client code reach a USB device in two steps: a service handle yields a plug-in, and the
 * plug-in yields a device interface. Both objects share ownership of the IOUSBHostDevice, so
 * either may be released first. Calls on the interface check their output pointer and then forward
 * to the device.
 */
#include "IOUSBLib.h"

#include "IOKitHandles.h"
#include "IOUSBHostDevice.h"

namespace {

class DeviceInterface final : public IOUSBDeviceInterface182 {
public:
    explicit DeviceInterface(std::shared_ptr<IOUSBHostDevice> device)
        : device_(std::move(device)) {}

    kern_return_t GetDeviceVendor(std::uint16_t* vendor) override {
        if (vendor == nullptr)
            return kIOReturnBadArgument;
        *vendor = device_->deviceInfo().vendorId;
        return kIOReturnSuccess;
    }
    kern_return_t GetDeviceProduct(std::uint16_t* product) override {
        if (product == nullptr)
            return kIOReturnBadArgument;
        *product = device_->deviceInfo().productId;
        return kIOReturnSuccess;
    }
    // May send a control request to the device; once a read has succeeded, later calls return the
    // cached index.
    kern_return_t USBGetSerialNumberStringIndex(std::uint8_t* index) override {
        if (index == nullptr)
            return kIOReturnBadArgument;
        *index = device_->serialNumberStringIndex();
        return kIOReturnSuccess;
    }
    kern_return_t DeviceRequest(IOUSBDevRequest* request) override {
        if (request == nullptr)
            return kIOReturnBadArgument;
        // Repacks the caller's request field by field; the data pointer is passed through, so the
        // transfer uses the caller's own buffer, which must hold length bytes.
        Usb::UsbSetup setup;
        setup.requestType = request->requestType;
        setup.request = request->request;
        setup.value = request->value;
        setup.index = request->index;
        setup.length = request->length;
        std::size_t actual = 0;
        const kern_return_t result =
            device_->deviceRequest(setup, static_cast<std::uint8_t*>(request->data), &actual);
        // Written on failure as well. It is 0 if the device object refuses the request before
        // reaching the bus.
        request->lengthDone = static_cast<std::uint32_t>(actual);
        return result;
    }

private:
    const std::shared_ptr<IOUSBHostDevice> device_;
};

class DevicePlugIn final : public IOCFPlugInInterface {
public:
    explicit DevicePlugIn(std::shared_ptr<IOUSBHostDevice> device) : device_(std::move(device)) {}

    std::shared_ptr<IOUSBDeviceInterface182> QueryInterface(IOUSBInterfaceId id) override {
        if (id != IOUSBInterfaceId::kIOUSBDeviceInterfaceID182)
            return nullptr;
        // Each query creates a new interface object on the same device, independent of the
        // plug-in's lifetime.
        return std::make_shared<DeviceInterface>(device_);
    }

private:
    const std::shared_ptr<IOUSBHostDevice> device_;
};

} // namespace

kern_return_t IOCreatePlugInInterfaceForService(io_service_t service, IOUSBPlugInType type,
                                                std::unique_ptr<IOCFPlugInInterface>* plugIn) {
    if (plugIn == nullptr)
        return kIOReturnBadArgument;
    // Clearing first means the caller finds an empty pointer, not an older plug-in, after a
    // failure below.
    plugIn->reset();
    auto device = IOKitHandleObject<IOUSBHostDevice>(service);
    // A handle that yields no USB device and an unknown plug-in type are reported alike.
    if (device == nullptr || type != IOUSBPlugInType::kIOUSBDeviceUserClientType)
        return kIOReturnUnsupported;
    *plugIn = std::make_unique<DevicePlugIn>(std::move(device));
    return kIOReturnSuccess;
}
