#pragma once

#include "TcpLink.h"
#include "UsbIpWire.h"
#include "WaitingDeviceHandle.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace Usb {

// One imported device: URBs go out as USBIP_CMD_SUBMIT on the connection that the import
// left open, and a reader thread hands each USBIP_RET_SUBMIT to the transfer that waits
// for it. When the connection ends (the device was unplugged) or the server breaks the
// protocol, every waiting transfer ends with NoDevice at once.
class UsbIpDeviceHandle : public WaitingDeviceHandle {
public:
    UsbIpDeviceHandle(TcpLink link, std::uint32_t devId);
    ~UsbIpDeviceHandle() override;

protected:
    bool StartTransfer(const OutgoingTransfer& transfer) override;
    void TakeBack(std::uint64_t transferId) override;

private:
    struct Outstanding {
        bool in = false;
        std::uint32_t requested = 0;
    };

    void ReadReplies();
    // The header and its payload pieces leave in one write.
    bool Send(const UsbIp::UrbHeader& header, const BytesView* payload, std::size_t count);

    TcpLink link_;
    const std::uint32_t devId_;
    std::mutex writeMutex_;
    std::mutex outstandingMutex_;
    std::map<std::uint32_t, Outstanding> outstanding_;      // by submit seqnum
    std::map<std::uint32_t, std::uint32_t> unlinks_;        // unlink seqnum -> submit seqnum
    std::atomic<std::uint32_t> nextUnlinkSeq_{0x80000000u}; // apart from the transfer ids
    std::mutex readerMutex_;
    std::condition_variable readerEnded_;
    bool readerDone_ = false;
    std::thread reader_;
};

} // namespace Usb
