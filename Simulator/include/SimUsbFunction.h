#pragma once

#include "UsbDescriptors.h"
#include "UsbTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Simulator {

// What a handler may do with its device; every call is made on the device's executor.
class SimDeviceContext {
public:
    virtual ~SimDeviceContext() = default;
    // Queues one IN transfer on `endpoint` (a container, a status wrapper). The device ends
    // it with a zero-length packet when it fills whole packets and the host's read ends
    // exactly at its end.
    virtual void Send(std::uint8_t endpoint, Usb::Bytes transfer) = 0;
    // Halts the IN `endpoint`: its reads stall until the host clears the halt
    // (CLEAR_FEATURE(ENDPOINT_HALT)); what was queued stays for the reads after that.
    virtual void Halt(std::uint8_t endpoint) = 0;
    // Runs `task` on the executor later.
    virtual void After(std::chrono::microseconds delay, std::function<void()> task) = 0;
};

// The handler behind one OUT endpoint: it receives the bytes of each OUT transfer and
// answers by queueing IN transfers.
class SimEndpointHandler {
public:
    virtual ~SimEndpointHandler() = default;
    virtual void OnOut(const Usb::Bytes& data, SimDeviceContext& device) = 0;
    // A host connection began or ended: partial state of the old one is forgotten.
    virtual void OnReset() {}
};

// Class and vendor requests on endpoint 0 (standard requests are the device's own).
// Returns false to stall; `in` receives the data of a device-to-host request.
class SimControlHandler {
public:
    virtual ~SimControlHandler() = default;
    virtual bool OnControl(const Usb::UsbSetup& setup, const Usb::Bytes& out, Usb::Bytes& in) = 0;
};

// One USB personality of a device: its descriptors and strings, and a handler per OUT
// endpoint. A camera's MTP, application and mass-storage modes are three of these, so a new
// mode needs no change of the device or the server.
struct SimUsbFunction {
    Usb::UsbDeviceDescriptor device;
    Usb::UsbConfiguration configuration;
    std::vector<std::string> strings; // string descriptor i is strings[i - 1]
    std::map<std::uint8_t, std::shared_ptr<SimEndpointHandler>> outHandlers;
    std::shared_ptr<SimControlHandler> controlHandler; // may be empty
};

} // namespace Simulator
