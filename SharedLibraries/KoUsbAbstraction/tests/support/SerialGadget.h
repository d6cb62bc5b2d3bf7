#pragma once

#include "UsbDescriptors.h"
#include "UsbGadget.h"

#include <cstdint>

// A USB device that answers its device descriptor, with the serial-number index the test
// gives, and that string descriptor with the bytes the test gives (none: it stalls); it has
// no mass-storage interface.
class SerialGadget : public Usb::UsbGadget {
public:
    SerialGadget(std::uint16_t vendorId, std::uint16_t productId, std::uint8_t serialIndex,
                 Usb::Bytes serialReply);

    Usb::UsbDeviceInfo Describe() const override;
    void Connect() override {}
    void Submit(Usb::UsbTransfer transfer, Usb::UsbTransferCompletion complete) override;
    bool Unlink(std::uint64_t) override { return false; }
    void Disconnect() override {}

private:
    Usb::UsbDeviceDescriptor descriptor_;
    const Usb::Bytes serialReply_;
};
