#include "UsbIpDeviceHandle.h"

#include "UsbErrno.h"

#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

namespace Usb {

UsbIpDeviceHandle::UsbIpDeviceHandle(TcpLink link, std::uint32_t devId)
    : link_(std::move(link)), devId_(devId) {
    reader_ = std::thread([this] { ReadReplies(); });
}

namespace {

// How long a closing handle waits for the server to let the device go.
constexpr auto kReleaseBound = std::chrono::seconds(1);

} // namespace

// The server takes the end of our sending as the device's release and closes its side once
// the device is free again; waiting for that lets the next import of the device succeed.
UsbIpDeviceHandle::~UsbIpDeviceHandle() {
    link_.ShutdownWrite();
    {
        std::unique_lock<std::mutex> lock(readerMutex_);
        readerEnded_.wait_for(lock, kReleaseBound, [this] { return readerDone_; });
    }
    link_.Shutdown();
    reader_.join();
}

bool UsbIpDeviceHandle::Send(const UsbIp::UrbHeader& header, const BytesView* payload,
                             std::size_t count) {
    std::uint8_t bytes[UsbIp::kUrbHeaderLength];
    UsbIp::EncodeUrbHeader(header, bytes);
    std::vector<BytesView> pieces{{bytes, sizeof bytes}};
    pieces.insert(pieces.end(), payload, payload + count);
    std::lock_guard<std::mutex> lock(writeMutex_);
    return link_.WriteAll(pieces.data(), pieces.size()) == UsbResult::Success;
}

bool UsbIpDeviceHandle::StartTransfer(const OutgoingTransfer& transfer) {
    const bool in = (transfer.endpoint & kEndpointDirectionIn) != 0;
    UsbIp::UrbHeader header;
    header.command = UsbIp::kCmdSubmit;
    header.seqNum = static_cast<std::uint32_t>(transfer.id);
    header.devId = devId_;
    header.direction = in ? UsbIp::kDirIn : UsbIp::kDirOut;
    header.endpoint = transfer.endpoint & 0x0F;
    header.length = in ? transfer.inLength : static_cast<std::uint32_t>(transfer.OutLength());
    if (transfer.isControl) {
        const auto setup = transfer.setup.Pack();
        std::copy(setup.begin(), setup.end(), header.setup);
    }
    {
        std::lock_guard<std::mutex> lock(outstandingMutex_);
        outstanding_[header.seqNum] = {in, header.length};
    }
    return Send(header, transfer.outPieces, transfer.outPieceCount);
}

void UsbIpDeviceHandle::TakeBack(std::uint64_t transferId) {
    UsbIp::UrbHeader header;
    header.command = UsbIp::kCmdUnlink;
    header.seqNum = nextUnlinkSeq_++;
    header.devId = devId_;
    header.flagsOrStatus = static_cast<std::uint32_t>(transferId);
    header.numberOfPackets = 0;
    {
        std::lock_guard<std::mutex> lock(outstandingMutex_);
        if (outstanding_.count(header.flagsOrStatus) == 0) {
            return; // its reply has come already
        }
        unlinks_[header.seqNum] = header.flagsOrStatus;
    }
    Send(header, nullptr, 0);
}

void UsbIpDeviceHandle::ReadReplies() {
    for (;;) {
        std::uint8_t bytes[UsbIp::kUrbHeaderLength];
        if (link_.ReadExactly(bytes, sizeof bytes, 0) != UsbResult::Success) {
            break;
        }
        const UsbIp::UrbHeader reply = UsbIp::DecodeUrbHeader(bytes);
        Outstanding transfer;
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(outstandingMutex_);
            if (reply.command == UsbIp::kRetUnlink) {
                const auto unlink = unlinks_.find(reply.seqNum);
                known = unlink != unlinks_.end();
                if (known) {
                    // Unlinked before it completed: no RET_SUBMIT follows for it.
                    if (static_cast<int>(reply.flagsOrStatus) == -ECONNRESET) {
                        outstanding_.erase(unlink->second);
                    }
                    unlinks_.erase(unlink);
                }
            } else {
                const auto found = outstanding_.find(reply.seqNum);
                known = found != outstanding_.end();
                if (known) {
                    transfer = found->second;
                    outstanding_.erase(found);
                }
            }
        }
        std::uint32_t payload = 0;
        if (!known || UsbIp::ReplyPayloadLength(reply, transfer.in, transfer.requested, payload) !=
                          UsbResult::Success) {
            break;
        }
        if (reply.command == UsbIp::kRetUnlink) {
            continue;
        }
        UsbTransferOutcome outcome;
        outcome.inData.resize(payload);
        if (payload > 0 &&
            link_.ReadExactly(outcome.inData.data(), payload, 0) != UsbResult::Success) {
            break;
        }
        outcome.result = UsbResultFromTransferStatus(static_cast<int>(reply.flagsOrStatus));
        outcome.actualLength = reply.length;
        waiter()->Complete(reply.seqNum, std::move(outcome));
    }
    waiter()->Remove();
    link_.Shutdown();
    std::lock_guard<std::mutex> lock(readerMutex_);
    readerDone_ = true;
    readerEnded_.notify_all();
}

} // namespace Usb
