#pragma once

#include "UsbDeviceHandle.h"
#include "UsbGadget.h"
#include "UsbTransferWaiter.h"

#include <memory>

namespace Usb {

// A transfer as the host starts it. Its out pieces point into the caller's bytes, which stay
// valid only until StartTransfer returns: a link that still needs them later copies them.
struct OutgoingTransfer {
    std::uint64_t id = 0;
    std::uint8_t endpoint = 0; // address; bit 7 set for device to host; 0 or 0x80 for control
    bool isControl = false;
    UsbSetup setup;             // control transfers only
    std::uint32_t inLength = 0; // device to host: at most this many bytes
    const BytesView* outPieces = nullptr;
    std::size_t outPieceCount = 0;
    // IN: the caller's buffer of inLength bytes. Only the thread that waits for this
    // transfer may write to it, and only while it waits.
    std::uint8_t* inBuffer = nullptr;

    std::size_t OutLength() const;
    // The transfer with its own copy of the out bytes, as the device side takes it.
    UsbTransfer Owned() const;
};

// The part of an opened device that every link shares: a transfer is started on the link,
// then waited for with its time-out, and taken back from the device when the wait ends
// without a completion. Links implement how a transfer travels.
class WaitingDeviceHandle : public UsbDeviceHandle {
public:
    WaitingDeviceHandle();

    UsbResult Control(const UsbSetup& setup, std::uint8_t* data, std::size_t& actual,
                      unsigned timeoutMs) override;
    UsbResult Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                   std::size_t& actual, unsigned timeoutMs) override;
    UsbResult BulkOut(std::uint8_t endpoint, const BytesView* pieces, std::size_t count,
                      std::size_t& actual, unsigned timeoutMs) override;
    void Cancel() override;
    bool IsRemoved() const override;

protected:
    // Hands the transfer to the link; its completion must reach waiter()->Complete. False
    // when the link is already broken.
    virtual bool StartTransfer(const OutgoingTransfer& transfer) = 0;
    // Asks the device to drop a transfer whose wait ended without a completion.
    virtual void TakeBack(std::uint64_t transferId) = 0;
    // Waits for a started transfer as UsbTransferWaiter::Wait does; a link whose completions
    // are read by the waiting thread itself does that reading here.
    virtual UsbResult AwaitCompletion(std::uint64_t transferId, unsigned timeoutMs,
                                      UsbTransferOutcome& outcome);

    const std::shared_ptr<UsbTransferWaiter>& waiter() const { return waiter_; }

private:
    // `inData` receives an IN transfer's bytes.
    UsbResult Run(OutgoingTransfer transfer, std::uint8_t* inData, std::size_t& actual,
                  unsigned timeoutMs);

    std::shared_ptr<UsbTransferWaiter> waiter_;
};

} // namespace Usb
