#include "WaitingDeviceHandle.h"

#include <algorithm>
#include <cstring>

namespace Usb {
namespace {

// A single transfer larger than this is refused before anything is allocated for it.
constexpr std::size_t kMaxTransferLength = 16 * 1024 * 1024;

} // namespace

WaitingDeviceHandle::WaitingDeviceHandle() : waiter_(std::make_shared<UsbTransferWaiter>()) {}

UsbResult WaitingDeviceHandle::Control(const UsbSetup& setup, std::uint8_t* data,
                                       std::size_t& actual, unsigned timeoutMs) {
    UsbTransfer transfer;
    transfer.isControl = true;
    transfer.setup = setup;
    transfer.endpoint = setup.IsIn() ? kEndpointDirectionIn : 0;
    return Run(std::move(transfer), data, actual, timeoutMs);
}

UsbResult WaitingDeviceHandle::Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                                    std::size_t& actual, unsigned timeoutMs) {
    if ((endpoint & 0x7F) == 0 || length > kMaxTransferLength || (data == nullptr && length > 0)) {
        actual = 0;
        return UsbResult::InvalidParameter;
    }
    UsbTransfer transfer;
    transfer.endpoint = endpoint;
    if ((endpoint & kEndpointDirectionIn) != 0) {
        transfer.inLength = static_cast<std::uint32_t>(length);
    } else if (length > 0) {
        transfer.outData.assign(data, data + length);
    }
    return Run(std::move(transfer), data, actual, timeoutMs);
}

UsbResult WaitingDeviceHandle::Run(UsbTransfer transfer, std::uint8_t* data, std::size_t& actual,
                                   unsigned timeoutMs) {
    actual = 0;
    const bool in = (transfer.endpoint & kEndpointDirectionIn) != 0;
    if (timeoutMs == 0 || (data == nullptr && transfer.isControl && transfer.setup.length > 0)) {
        return UsbResult::InvalidParameter;
    }
    if (transfer.isControl) {
        if (in) {
            transfer.inLength = transfer.setup.length;
        } else if (transfer.setup.length > 0) {
            transfer.outData.assign(data, data + transfer.setup.length);
        }
    }
    if (!waiter_->Begin(transfer.id)) {
        return UsbResult::NoDevice;
    }
    const std::uint64_t id = transfer.id;
    const std::uint32_t inLength = transfer.inLength;
    const std::size_t outLength = transfer.outData.size();
    UsbTransferOutcome outcome;
    UsbResult result = UsbResult::NoDevice;
    if (StartTransfer(transfer)) {
        result = waiter_->Wait(id, timeoutMs, outcome);
    } else {
        waiter_->Remove();
        waiter_->Wait(id, 1, outcome);
    }
    if (result != UsbResult::Success) {
        TakeBack(id);
        return result;
    }
    if (outcome.result != UsbResult::Success) {
        return outcome.result;
    }
    if (in) {
        if (outcome.inData.size() > inLength) {
            return UsbResult::Overflow;
        }
        if (!outcome.inData.empty()) {
            std::memcpy(data, outcome.inData.data(), outcome.inData.size());
        }
        actual = outcome.inData.size();
    } else {
        actual = std::min<std::size_t>(outcome.actualLength, outLength);
    }
    return UsbResult::Success;
}

void WaitingDeviceHandle::Cancel() {
    waiter_->CancelAll();
}

bool WaitingDeviceHandle::IsRemoved() const {
    return waiter_->IsRemoved();
}

} // namespace Usb
