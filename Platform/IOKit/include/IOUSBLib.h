#pragma once

#include "IOKitUser.h"
#include "UsbTypes.h"

#include <cstdint>
#include <memory>

// The process's interface to one USB device of the registry: its identifiers and standard
// requests on endpoint 0. It is reached the way the platform reaches it, through a plug-in
// for the device's user-client type that is asked for the device interface.
enum class IOUSBPlugInType {
    kIOUSBDeviceUserClientType
};
enum class IOUSBInterfaceId {
    kIOUSBDeviceInterfaceID182
};

// One device request: the setup fields, the data buffer and, afterwards, the bytes moved.
struct IOUSBDevRequest {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
    void* data = nullptr;
    std::uint32_t lengthDone = 0;
};

class IOUSBDeviceInterface182 {
public:
    virtual ~IOUSBDeviceInterface182() = default;
    virtual kern_return_t GetDeviceVendor(std::uint16_t* vendor) = 0;
    virtual kern_return_t GetDeviceProduct(std::uint16_t* product) = 0;
    virtual kern_return_t USBGetSerialNumberStringIndex(std::uint8_t* index) = 0;
    virtual kern_return_t DeviceRequest(IOUSBDevRequest* request) = 0;
};

class IOCFPlugInInterface {
public:
    virtual ~IOCFPlugInInterface() = default;
    // Nothing for an interface the plug-in does not offer.
    virtual std::shared_ptr<IOUSBDeviceInterface182> QueryInterface(IOUSBInterfaceId id) = 0;
};

// kIOReturnUnsupported for a service that is no USB device.
kern_return_t IOCreatePlugInInterfaceForService(io_service_t service, IOUSBPlugInType type,
                                                std::unique_ptr<IOCFPlugInInterface>* plugIn);
