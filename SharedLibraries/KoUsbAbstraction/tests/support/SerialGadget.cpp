/*
 * Simulates a USB device that answers just two requests, for its device descriptor and for its
 * serial string, and stalls on the rest. The constructor fills the descriptor that both the
 * description and the replies are built from.
 */
#include "support/SerialGadget.h"

#include <algorithm>

SerialGadget::SerialGadget(std::uint16_t vendorId, std::uint16_t productId,
                           std::uint8_t serialIndex, Usb::Bytes serialReply)
    : serialReply_(std::move(serialReply)) {
    descriptor_.vendorId = vendorId;
    descriptor_.productId = productId;
    descriptor_.serialNumberIndex = serialIndex;
}

Usb::UsbDeviceInfo SerialGadget::Describe() const {
    return Usb::DeviceInfoFrom(descriptor_, Usb::UsbConfiguration());
}

void SerialGadget::Submit(Usb::UsbTransfer transfer, Usb::UsbTransferCompletion complete) {
    Usb::UsbTransferOutcome outcome;
    // Stall is the default, and only the two branches below turn it into success.
    outcome.result = Usb::UsbResult::Stall;
    const bool getDescriptor =
        transfer.isControl && transfer.setup.request == Usb::kRequestGetDescriptor;
    // The high byte of the value is the descriptor type and the low byte its index: 0x0303 asks
    // for string 3.
    const std::uint8_t type = static_cast<std::uint8_t>(transfer.setup.value >> 8);
    Usb::Bytes reply;
    if (getDescriptor && type == Usb::kDescriptorDevice) {
        reply = Usb::BuildDeviceDescriptor(descriptor_);
        outcome.result = Usb::UsbResult::Success;
    } else if (getDescriptor && type == Usb::kDescriptorString && !serialReply_.empty() &&
               (transfer.setup.value & 0xFF) == descriptor_.serialNumberIndex) {
        reply = serialReply_;
        outcome.result = Usb::UsbResult::Success;
    }
    // A reply is cut to what the host asked for, and a shorter one is not padded.
    reply.resize(std::min<std::size_t>(reply.size(), transfer.inLength));
    outcome.actualLength = static_cast<std::uint32_t>(reply.size());
    outcome.inData = std::move(reply);
    complete(std::move(outcome));
}
