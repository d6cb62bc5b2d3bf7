#pragma once

#include "UsbDeviceHandle.h"
#include "UsbGadget.h"
#include "UsbTransferWaiter.h"

#include <memory>

namespace Usb {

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
    void Cancel() override;
    bool IsRemoved() const override;

protected:
    // Hands the transfer to the link; its completion must reach waiter()->Complete. False
    // when the link is already broken.
    virtual bool StartTransfer(const UsbTransfer& transfer) = 0;
    // Asks the device to drop a transfer whose wait ended without a completion.
    virtual void TakeBack(std::uint64_t transferId) = 0;

    const std::shared_ptr<UsbTransferWaiter>& waiter() const { return waiter_; }

private:
    UsbResult Run(UsbTransfer transfer, std::uint8_t* data, std::size_t& actual,
                  unsigned timeoutMs);

    std::shared_ptr<UsbTransferWaiter> waiter_;
};

} // namespace Usb
