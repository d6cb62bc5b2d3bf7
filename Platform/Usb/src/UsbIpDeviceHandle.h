#pragma once

#include "TcpLink.h"
#include "UsbIpWire.h"
#include "WaitingDeviceHandle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace Usb {

// One imported device: URBs go out as USBIP_CMD_SUBMIT on the connection that the import
// left open. A thread that waits for its transfer reads the USBIP_RET_SUBMITs itself and
// hands any that belong to other waiters over to them; one thread reads at a time. So the
// usual transfer needs no second thread to be woken for its reply. When the connection ends
// (the device was unplugged) or the server breaks the protocol, every waiting transfer ends
// with NoDevice at once.
class UsbIpDeviceHandle : public WaitingDeviceHandle {
public:
    // A reply whose bytes stop coming for `replyStallMs` has broken the link.
    UsbIpDeviceHandle(TcpLink link, std::uint32_t devId, unsigned replyStallMs);
    ~UsbIpDeviceHandle() override;

    void Cancel() override;

protected:
    bool StartTransfer(const OutgoingTransfer& transfer) override;
    void TakeBack(std::uint64_t transferId) override;
    UsbResult AwaitCompletion(std::uint64_t transferId, unsigned timeoutMs,
                              UsbTransferOutcome& outcome) override;

private:
    using Clock = std::chrono::steady_clock;

    struct Outstanding {
        bool in = false;
        std::uint32_t requested = 0;
        std::uint8_t* buffer = nullptr; // the waiter's, for its own reading only
    };

    // Reads one reply and delivers it, waiting for it until the deadline or a wake. The
    // reply of `ownTransfer`, the reading thread's own, goes straight into its buffer. False
    // when the link has ended or broke the protocol.
    bool ReadOneReply(Clock::time_point deadline, std::uint32_t ownTransfer);
    bool ReadReply(std::uint32_t ownTransfer);
    void EndLink();
    void WakeReader();
    // The header and its payload pieces leave in one write.
    bool Send(const UsbIp::UrbHeader& header, const BytesView* payload, std::size_t count);

    TcpLink link_;
    const std::uint32_t devId_;
    const unsigned replyStallMs_;
    const int wakeFd_; // an eventfd that ends the reader's wait for the link
    std::mutex writeMutex_;
    std::mutex outstandingMutex_;
    std::map<std::uint32_t, Outstanding> outstanding_;      // by submit seqnum
    std::map<std::uint32_t, std::uint32_t> unlinks_;        // unlink seqnum -> submit seqnum
    std::atomic<std::uint32_t> nextUnlinkSeq_{0x80000000u}; // apart from the transfer ids
    std::mutex readMutex_;
    std::condition_variable readerLeft_; // the reading turn is free, or a reply was delivered
    bool reading_ = false;
    bool linkEnded_ = false;
};

} // namespace Usb
