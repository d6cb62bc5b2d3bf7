#pragma once

#include "BulkOnlyTransport.h"
#include "UsbDeviceHandle.h"

#include <cstdint>
#include <memory>

// The two bulk endpoints of a mass-storage interface on an opened USB device, for
// Bulk-Only Transport. A stall and a time-out come back as such; any other failure of the
// bus (the device gone, a cancel) is an error.
class UsbBulkOnlyPipes final : public BulkOnlyPipes {
public:
    UsbBulkOnlyPipes(std::shared_ptr<Usb::UsbDeviceHandle> device, std::uint8_t interfaceNumber,
                     std::uint8_t bulkIn, std::uint8_t bulkOut);

    BulkPipeResult BulkOut(const std::uint8_t* data, std::size_t length,
                           std::uint32_t timeoutMs) override;
    BulkPipeResult BulkIn(std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) override;
    bool ClearHalt(BulkPipe pipe) override;
    bool ResetRecovery() override;

private:
    BulkPipeResult Transfer(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                            std::uint32_t timeoutMs);
    bool Control(const Usb::UsbSetup& setup);

    const std::shared_ptr<Usb::UsbDeviceHandle> device_;
    const std::uint8_t interfaceNumber_;
    const std::uint8_t bulkIn_;
    const std::uint8_t bulkOut_;
};
