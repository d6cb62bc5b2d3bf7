// Feeds arbitrary bytes to the readers of what a camera and its bus send: the USB/IP
// client's reply decoding, the USB descriptors and the PTP response and event containers.
// The first byte picks the reader. Nothing may crash, read out of bounds or allocate what a
// length field asks for beyond its cap, and every value read must agree with its bounds.

#include "PTPEvent.h"
#include "PTPOperationResponse.h"
#include "UsbByteOrder.h"
#include "UsbDescriptors.h"
#include "UsbIpWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace UsbIp = Usb::UsbIp;
using Usb::UsbResult;

// Calls abort instead of using assert, so a broken bound still stops the run when NDEBUG is
// defined.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The returned function captures the caller's pointer and size by reference: each read moves them
// forward, so both must outlive it.
UsbIp::ReadExactly Reader(const std::uint8_t*& data, std::size_t& size) {
    return [&data, &size](std::uint8_t* out, std::size_t length) {
        // A short input fails whole: with 3 bytes left and 4 wanted, nothing is copied or
        // consumed.
        if (size < length) {
            return UsbResult::NoDevice;
        }
        std::memcpy(out, data, length);
        data += length;
        size -= length;
        return UsbResult::Success;
    };
}

void Devlist(const std::uint8_t* data, std::size_t size) {
    std::vector<UsbIp::DeviceRecord> records;
    if (UsbIp::ReadDevlistReply(Reader(data, size), records) == UsbResult::Success) {
        Check(records.size() <= UsbIp::kMaxDevices);
        for (const auto& record : records) {
            Check(record.interfaces.size() == record.numInterfaces);
            Check(!record.busId.empty() && record.busId.size() < UsbIp::kBusIdLength);
            // Converting a record must keep its interface count.
            Check(UsbIp::InfoFromRecord(record).interfaces.size() == record.numInterfaces);
        }
    }
}

void Import(const std::uint8_t* data, std::size_t size) {
    UsbIp::DeviceRecord record;
    if (UsbIp::ReadImportReply(Reader(data, size), record) == UsbResult::Success) {
        Check(record.numInterfaces <= UsbIp::kMaxInterfaces);
    }
}

void UrbReply(const std::uint8_t* data, std::size_t size) {
    // One byte for the direction, four for the requested length, then the header at offset 5; the
    // check covers all three reads.
    if (size < UsbIp::kUrbHeaderLength + 5) {
        return;
    }
    const bool in = (data[0] & 1) != 0;
    const std::uint32_t requested = Usb::GetBe32(data + 1);
    const UsbIp::UrbHeader reply = UsbIp::DecodeUrbHeader(data + 5);
    std::uint32_t payload = 0;
    if (UsbIp::ReplyPayloadLength(reply, in, requested, payload) == UsbResult::Success) {
        Check(payload <= requested && payload <= UsbIp::kMaxTransferLength);
        // A reply to an outgoing transfer must announce no payload.
        Check(in || payload == 0);
    }
}

void Descriptors(const std::uint8_t* data, std::size_t size) {
    Usb::UsbDeviceDescriptor device;
    // The result is ignored because the parser only has to survive the bytes here.
    Usb::ParseDeviceDescriptor(data, size, device);
    Usb::UsbConfiguration configuration;
    if (Usb::ParseConfigurationDescriptor(data, size, configuration)) {
        // An interface descriptor takes 9 bytes, so 27 bytes can describe at most 3.
        Check(configuration.interfaces.size() <= size / 9);
    }
    std::string text;
    if (Usb::ParseStringDescriptor(data, size, text)) {
        // A two-byte UTF-16 unit needs at most three bytes in UTF-8, which keeps valid text well
        // under this bound.
        Check(text.size() <= 3 * size);
    }
}

void Containers(const std::uint8_t* data, std::size_t size) {
    if (const auto response = PTPOperationResponse::initWithData(data, size)) {
        // The 12-byte header plus five 4-byte parameters gives 32. This check comes first, so the
        // length field read next lies inside the input.
        Check(size >= 12 && size <= 32 && response->numberOfParameters() <= 5);
        // The length field must cover the parameters counted: two need at least 20.
        Check(12u + 4u * response->numberOfParameters() <= Usb::GetLe32(data));
        response->description();
    }
    // The same bytes are tried as an event, where three parameters give the limit of 24.
    if (const auto event = PTPEvent::initWithData(data, size)) {
        Check(size >= 12 && size <= 24 && event->numberOfParameters() <= 3);
        event->description();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is no reader to pick.
    if (size == 0) {
        return 0;
    }
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    // The remainder gives every byte value a reader: 7 picks case 2, and 4 or 9 the default.
    switch (data[0] % 5) {
    case 0:
        Devlist(body, length);
        break;
    case 1:
        Import(body, length);
        break;
    case 2:
        UrbReply(body, length);
        break;
    case 3:
        Descriptors(body, length);
        break;
    default:
        Containers(body, length);
        break;
    }
    return 0;
}
