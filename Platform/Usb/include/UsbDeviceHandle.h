#pragma once

#include "UsbResult.h"
#include "UsbTypes.h"

#include <cstddef>
#include <cstdint>

namespace Usb {

// One opened device. Transfers block the calling thread until they complete, their time-out
// passes, Cancel() ends them or the device is removed; several threads may have transfers
// pending at once (for instance a bulk IN waiting while another thread sends). Once the
// device is removed every pending transfer ends with NoDevice at once and every later one
// fails with NoDevice. Time-outs are milliseconds and must be above 0: no wait is unbounded.
class UsbDeviceHandle {
public:
    virtual ~UsbDeviceHandle() = default;

    // Control transfer on endpoint 0. For a device-to-host request `data` receives up to
    // setup.length bytes; for host-to-device it sends its first setup.length bytes.
    // `actual` is the number of bytes moved.
    virtual UsbResult Control(const UsbSetup& setup, std::uint8_t* data, std::size_t& actual,
                              unsigned timeoutMs) = 0;

    // Bulk transfer on `endpoint` (its address; bit 7 set reads from the device). An IN
    // transfer ends with fewer bytes than `length` when the device ends it short; an OUT
    // transfer sends `length` bytes.
    virtual UsbResult Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                           std::size_t& actual, unsigned timeoutMs) = 0;

    // One OUT bulk transfer of the pieces one after another, as if they had been joined
    // first; `actual` counts the bytes of all pieces moved. This default joins them and
    // calls Bulk; a handle that can send the pieces as they are overrides it.
    virtual UsbResult BulkOut(std::uint8_t endpoint, const BytesView* pieces, std::size_t count,
                              std::size_t& actual, unsigned timeoutMs);

    // Ends every transfer pending right now with Cancelled; later transfers run normally.
    // May be called from any thread.
    virtual void Cancel() = 0;

    // Whether the device has been removed from the bus.
    virtual bool IsRemoved() const = 0;
};

} // namespace Usb
