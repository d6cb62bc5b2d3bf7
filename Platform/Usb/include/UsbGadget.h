#pragma once

#include "UsbResult.h"
#include "UsbTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Usb {

// One transfer as the device side receives it.
struct UsbTransfer {
    std::uint64_t id = 0;      // unique per connection; Unlink names it
    std::uint8_t endpoint = 0; // address; bit 7 set for device to host; 0 or 0x80 for control
    bool isControl = false;
    UsbSetup setup;             // control transfers only
    Bytes outData;              // host to device
    std::uint32_t inLength = 0; // device to host: at most this many bytes
};

struct UsbTransferOutcome {
    UsbResult result = UsbResult::Success;
    Bytes inData;                   // device to host
    std::uint32_t actualLength = 0; // bytes moved in either direction
    // Host side only: the IN bytes (actualLength of them) were read straight into the
    // waiting caller's buffer, and inData is empty.
    bool inPlace = false;
};

using UsbTransferCompletion = std::function<void(UsbTransferOutcome)>;

// The device end of a USB link: what a (simulated) device does with the transfers a host
// sends it. The in-memory bus and the USB/IP server both carry transfers to it, so the same
// device serves unit tests in memory and other processes over TCP.
class UsbGadget {
public:
    virtual ~UsbGadget() = default;

    // The device's identifiers, classes, active configuration and serial number, as its own
    // descriptors tell them; a bus lists these without asking over endpoint 0.
    virtual UsbDeviceInfo Describe() const = 0;

    // A host connection begins; at most one at a time (the bus answers Busy otherwise).
    virtual void Connect() = 0;

    // Takes one transfer. `complete` is called exactly once, on any thread and possibly
    // before Submit returns, unless Unlink or Disconnect takes the transfer back first.
    virtual void Submit(UsbTransfer transfer, UsbTransferCompletion complete) = 0;

    // True when the transfer was still pending: its completion will never be called.
    virtual bool Unlink(std::uint64_t transferId) = 0;

    // The host's connection ended (closed or the device unplugged): every pending transfer
    // is dropped without completion.
    virtual void Disconnect() = 0;
};

// Where gadgets are plugged in: the in-memory bus and the USB/IP server. A device that
// re-enumerates (a camera switching its mode) unplugs itself and plugs itself in again.
// Neither call may be made while the gadget holds a lock that its own Disconnect takes.
class UsbGadgetBus {
public:
    virtual ~UsbGadgetBus() = default;

    // Attaches the gadget and returns its port name, unique for this bus's life.
    virtual std::string Plug(std::shared_ptr<UsbGadget> gadget) = 0;

    // Detaches it: it leaves the device list and its open connection is closed, so every
    // transfer pending on the host ends at once. Unknown ports are ignored.
    virtual void Unplug(const std::string& port) = 0;
};

} // namespace Usb
