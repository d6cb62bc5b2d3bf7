/*
 * Turns a link's asynchronous transfers into blocking calls. Control, Bulk and BulkOut check their
 * arguments and describe the transfer; Run registers it with the waiter, starts it, waits, and
 * works out the byte count and the result. Registration has to come before the start, because a
 * completion may arrive before StartTransfer returns. When the wait ends without a completion,
 * TakeBack is called so that the link can withdraw the transfer.
 */
#include "WaitingDeviceHandle.h"

#include <algorithm>
#include <cstring>

namespace Usb {
namespace {

// A single transfer larger than this is refused before anything is allocated for it.
constexpr std::size_t kMaxTransferLength = 16 * 1024 * 1024;

} // namespace

std::size_t OutgoingTransfer::OutLength() const {
    return TotalLength(outPieces, outPieceCount);
}

// Joins the pieces in order into one buffer. The caller's inBuffer is not passed on, since this
// copy can outlive the wait during which that buffer may be written.
UsbTransfer OutgoingTransfer::Owned() const {
    UsbTransfer owned;
    owned.id = id;
    owned.endpoint = endpoint;
    owned.isControl = isControl;
    owned.setup = setup;
    owned.inLength = inLength;
    owned.outData.reserve(OutLength());
    for (std::size_t i = 0; i < outPieceCount; ++i) {
        owned.outData.insert(owned.outData.end(), outPieces[i].data,
                             outPieces[i].data + outPieces[i].length);
    }
    return owned;
}

WaitingDeviceHandle::WaitingDeviceHandle() : waiter_(std::make_shared<UsbTransferWaiter>()) {}

// Unlike Bulk, this leaves inBuffer unset, so a link has no address to write to and the reply
// reaches `data` through the copy in Run.
UsbResult WaitingDeviceHandle::Control(const UsbSetup& setup, std::uint8_t* data,
                                       std::size_t& actual, unsigned timeoutMs) {
    actual = 0;
    if (data == nullptr && setup.length > 0) {
        return UsbResult::InvalidParameter;
    }
    OutgoingTransfer transfer;
    transfer.isControl = true;
    transfer.setup = setup;
    transfer.endpoint = setup.IsIn() ? kEndpointDirectionIn : 0;
    // Must live until Run returns, because the transfer points at it.
    const BytesView piece{data, setup.length};
    if (setup.IsIn()) {
        transfer.inLength = setup.length;
    } else if (setup.length > 0) {
        transfer.outPieces = &piece;
        transfer.outPieceCount = 1;
    }
    return Run(transfer, data, actual, timeoutMs);
}

UsbResult WaitingDeviceHandle::Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                                    std::size_t& actual, unsigned timeoutMs) {
    if ((endpoint & kEndpointDirectionIn) == 0) {
        const BytesView piece{data, length};
        return BulkOut(endpoint, &piece, 1, actual, timeoutMs);
    }
    actual = 0;
    // Address 0x80 has the direction bit but endpoint number 0, which belongs to control
    // transfers. The length limit also keeps the cast to 32 bits exact.
    if ((endpoint & 0x7F) == 0 || length > kMaxTransferLength || (data == nullptr && length > 0)) {
        return UsbResult::InvalidParameter;
    }
    OutgoingTransfer transfer;
    transfer.endpoint = endpoint;
    transfer.inLength = static_cast<std::uint32_t>(length);
    transfer.inBuffer = data;
    return Run(transfer, data, actual, timeoutMs);
}

UsbResult WaitingDeviceHandle::BulkOut(std::uint8_t endpoint, const BytesView* pieces,
                                       std::size_t count, std::size_t& actual, unsigned timeoutMs) {
    actual = 0;
    OutgoingTransfer transfer;
    transfer.endpoint = endpoint;
    transfer.outPieces = pieces;
    transfer.outPieceCount = count;
    // A null pointer is fine for a piece of length 0, but not for one that claims bytes.
    const bool missingBytes = std::any_of(pieces, pieces + count, [](const BytesView& piece) {
        return piece.data == nullptr && piece.length > 0;
    });
    if ((endpoint & kEndpointDirectionIn) != 0 || endpoint == 0 || missingBytes ||
        transfer.OutLength() > kMaxTransferLength) {
        return UsbResult::InvalidParameter;
    }
    return Run(transfer, nullptr, actual, timeoutMs);
}

UsbResult WaitingDeviceHandle::Run(OutgoingTransfer transfer, std::uint8_t* inData,
                                   std::size_t& actual, unsigned timeoutMs) {
    actual = 0;
    const bool in = (transfer.endpoint & kEndpointDirectionIn) != 0;
    // Zero is refused, not taken as "no limit".
    if (timeoutMs == 0) {
        return UsbResult::InvalidParameter;
    }
    if (!waiter_->Begin(transfer.id)) {
        return UsbResult::NoDevice;
    }
    const std::uint64_t id = transfer.id;
    const std::uint32_t inLength = transfer.inLength;
    const std::size_t outLength = transfer.OutLength();
    UsbTransferOutcome outcome;
    UsbResult result = UsbResult::NoDevice;
    if (StartTransfer(transfer)) {
        result = AwaitCompletion(id, timeoutMs, outcome);
    } else {
        // A failed start means a broken link, so the whole device counts as removed and the other
        // waiting transfers end too. The Wait then returns at once; it is called to erase this
        // transfer's slot.
        waiter_->Remove();
        waiter_->Wait(id, 1, outcome);
    }
    if (result != UsbResult::Success) {
        TakeBack(id);
        return result;
    }
    // `result` tells how the wait ended, this one what became of the transfer. A stall, for
    // example, is a finished transfer, so there is nothing to take back.
    if (outcome.result != UsbResult::Success) {
        return outcome.result;
    }
    // The bytes are already in the caller's buffer, so only their count is left to report.
    if (in && outcome.inPlace) {
        actual = std::min<std::size_t>(outcome.actualLength, inLength);
    } else if (in) {
        // Too much data is refused whole: with 10 bytes for an inLength of 8, nothing is copied
        // and `actual` stays 0.
        if (outcome.inData.size() > inLength) {
            return UsbResult::Overflow;
        }
        // With no bytes both pointers may be null, which memcpy does not allow.
        if (!outcome.inData.empty()) {
            std::memcpy(inData, outcome.inData.data(), outcome.inData.size());
        }
        actual = outcome.inData.size();
    } else {
        actual = std::min<std::size_t>(outcome.actualLength, outLength);
    }
    return UsbResult::Success;
}

UsbResult WaitingDeviceHandle::AwaitCompletion(std::uint64_t transferId, unsigned timeoutMs,
                                               UsbTransferOutcome& outcome) {
    return waiter_->Wait(transferId, timeoutMs, outcome);
}

void WaitingDeviceHandle::Cancel() {
    waiter_->CancelAll();
}

bool WaitingDeviceHandle::IsRemoved() const {
    return waiter_->IsRemoved();
}

} // namespace Usb
