/*
 * Carries out the transfers of one imported device over its USB/IP connection. StartTransfer notes
 * a transfer in outstanding_ and sends it; there is no reader thread, so the threads in
 * AwaitCompletion take turns reading, and each reply goes to waiter() whichever transfer it
 * belongs to. readMutex_ guards whose turn it is, outstandingMutex_ the open transfers and
 * unlinks, and writeMutex_ keeps messages in one piece. A read error or a reply that fits nothing
 * ends the link for all transfers.
 */
#include "UsbIpDeviceHandle.h"

#include "UsbErrno.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

namespace Usb {

// wakeFd_ is waited on together with the socket, so another thread can interrupt a blocked read.
// It is non-blocking so that neither writing nor emptying it can hang.
UsbIpDeviceHandle::UsbIpDeviceHandle(TcpLink link, std::uint32_t devId, unsigned replyStallMs)
    : link_(std::move(link)), devId_(devId), replyStallMs_(replyStallMs),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

namespace {

// How long a closing handle waits for the server to let the device go.
constexpr auto kReleaseBound = std::chrono::seconds(1);

} // namespace

// The server takes the end of our sending as the device's release and closes its side once
// the device is free again; waiting for that lets the next import of the device succeed.
// Replies still on their way are read over.
UsbIpDeviceHandle::~UsbIpDeviceHandle() {
    link_.ShutdownWrite();
    const auto deadline = Clock::now() + kReleaseBound;
    // Each pass takes in at most one reply, and the loop ends when the server closes or the bound
    // is reached. The 0 stands for no transfer of our own, so payloads do not go into callers'
    // buffers.
    while (Clock::now() < deadline && ReadOneReply(deadline, 0)) {
    }
    link_.Shutdown();
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

bool UsbIpDeviceHandle::Send(const UsbIp::UrbHeader& header, const BytesView* payload,
                             std::size_t count) {
    std::uint8_t bytes[UsbIp::kUrbHeaderLength];
    UsbIp::EncodeUrbHeader(header, bytes);
    std::vector<BytesView> pieces{{bytes, sizeof bytes}};
    pieces.insert(pieces.end(), payload, payload + count);
    // Header and payload go out under one lock, or messages of different threads could mix in the
    // stream.
    std::lock_guard<std::mutex> lock(writeMutex_);
    return link_.WriteAll(pieces.data(), pieces.size()) == UsbResult::Success;
}

// The low 32 bits of the transfer id serve as sequence number, and the reply is matched by it.
bool UsbIpDeviceHandle::StartTransfer(const OutgoingTransfer& transfer) {
    const bool in = (transfer.endpoint & kEndpointDirectionIn) != 0;
    UsbIp::UrbHeader header;
    header.command = UsbIp::kCmdSubmit;
    header.seqNum = static_cast<std::uint32_t>(transfer.id);
    header.devId = devId_;
    header.direction = in ? UsbIp::kDirIn : UsbIp::kDirOut;
    header.endpoint = transfer.endpoint & 0x0F;
    // For IN this is how much is asked for, for OUT how much follows the header.
    header.length = in ? transfer.inLength : static_cast<std::uint32_t>(transfer.OutLength());
    if (transfer.isControl) {
        const auto setup = transfer.setup.Pack();
        std::copy(setup.begin(), setup.end(), header.setup);
    }
    {
        // Must come before sending: another thread may read the reply before Send returns, and
        // ReadReply treats an unknown number as a broken link. The lock is dropped before the
        // write, so a slow send does not hold up that reader.
        std::lock_guard<std::mutex> lock(outstandingMutex_);
        outstanding_[header.seqNum] = {in, header.length, transfer.inBuffer};
    }
    return Send(header, transfer.outPieces, transfer.outPieceCount);
}

// Only asks the server to unlink the transfer; the answer is handled later by ReadReply.
void UsbIpDeviceHandle::TakeBack(std::uint64_t transferId) {
    UsbIp::UrbHeader header;
    header.command = UsbIp::kCmdUnlink;
    header.seqNum = nextUnlinkSeq_++;
    header.devId = devId_;
    // In an unlink request this field carries the sequence number of the transfer to be taken
    // back.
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

void UsbIpDeviceHandle::Cancel() {
    // Comes before the wake, so that a woken thread finds the cancellation when it checks its
    // transfer again.
    WaitingDeviceHandle::Cancel();
    WakeReader();
}

// Reaches both kinds of waiting thread: the event counter interrupts the one reading the socket,
// the condition variable those waiting for their turn.
void UsbIpDeviceHandle::WakeReader() {
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    // A waiter holds this mutex from its check until it sleeps, so the notification cannot fall in
    // between and be lost.
    std::lock_guard<std::mutex> lock(readMutex_);
    readerLeft_.notify_all();
}

// Whoever waits reads; a transfer whose reply another thread is reading waits for that
// thread to deliver it or to give up its turn.
UsbResult UsbIpDeviceHandle::AwaitCompletion(std::uint64_t transferId, unsigned timeoutMs,
                                             UsbTransferOutcome& outcome) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(readMutex_);
    // Checked again after each turn, because a reply that was read may belong to another transfer,
    // and another thread may have delivered ours.
    while (!linkEnded_ && !waiter()->Ended(transferId) && Clock::now() < deadline) {
        if (reading_) {
            readerLeft_.wait_until(lock, deadline);
            continue;
        }
        reading_ = true;
        // Unlocked while reading, so that other threads can get in and wait for their turn.
        lock.unlock();
        const bool linkUp = ReadOneReply(deadline, static_cast<std::uint32_t>(transferId));
        lock.lock();
        reading_ = false;
        if (!linkUp) {
            // Set under the lock before the others are woken, so that none of them starts to read
            // from the dead link.
            linkEnded_ = true;
            lock.unlock();
            EndLink();
            lock.lock();
        }
        // Wakes all of them: the reply may have been for any one, and one that still waits has to
        // take over the reading.
        readerLeft_.notify_all();
    }
    lock.unlock();
    // The time has been spent above, so this only collects the outcome.
    return waiter()->Wait(transferId, 0, outcome);
}

// Returns false only when the link can no longer be used; a wait that runs out leaves it intact.
bool UsbIpDeviceHandle::ReadOneReply(Clock::time_point deadline, std::uint32_t ownTransfer) {
    // Rounded up, since 0.4 ms cut down to 0 would make the caller loop without pause until the
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    bool woken = false;
    const UsbResult ready =
        link_.WaitReadable(wakeFd_, static_cast<unsigned>(std::max<long long>(left, 0)), woken);
    if (woken) {
        // Empties the counter; otherwise wakeFd_ would stay readable and each later wait would
        // return at once.
        std::uint64_t count = 0;
        (void)!::read(wakeFd_, &count, sizeof count);
    }
    if (ready == UsbResult::Timeout) {
        return true;
    }
    return ready == UsbResult::Success && ReadReply(ownTransfer);
}

// Reads one complete message. From the first byte on replyStallMs_ applies instead of the caller's
// deadline, because stopping in the middle would lose the place where the next header starts.
bool UsbIpDeviceHandle::ReadReply(std::uint32_t ownTransfer) {
    std::uint8_t bytes[UsbIp::kUrbHeaderLength];
    if (link_.ReadExactly(bytes, sizeof bytes, replyStallMs_) != UsbResult::Success) {
        return false;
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
                // With any other status, an entry still in outstanding_ stays there for the
                // transfer's own reply.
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
    // Without a matching request the length of the payload is unknown, and so is the start of the
    // next message; the link has to end.
    if (!known || UsbIp::ReplyPayloadLength(reply, transfer.in, transfer.requested, payload) !=
                      UsbResult::Success) {
        return false;
    }
    if (reply.command == UsbIp::kRetUnlink) {
        return true;
    }
    UsbTransferOutcome outcome;
    // Only the waiting thread itself writes into its buffer, and only while it waits.
    outcome.inPlace = reply.seqNum == ownTransfer && transfer.buffer != nullptr;
    std::uint8_t* destination = transfer.buffer;
    if (!outcome.inPlace) {
        // The owner may have stopped waiting and given up its buffer, so the payload is kept in
        // the outcome itself.
        outcome.inData.resize(payload);
        destination = outcome.inData.data();
    }
    if (payload > 0 &&
        link_.ReadExactly(destination, payload, replyStallMs_) != UsbResult::Success) {
        return false;
    }
    outcome.result = UsbResultFromTransferStatus(static_cast<int>(reply.flagsOrStatus));
    // A reply to an OUT transfer has no payload, and its length field tells how much was sent.
    outcome.actualLength = outcome.inPlace ? payload : reply.length;
    waiter()->Complete(reply.seqNum, std::move(outcome));
    return true;
}

// Nothing here connects again, so going on after this takes a new handle.
void UsbIpDeviceHandle::EndLink() {
    waiter()->Remove();
    link_.Shutdown();
}

} // namespace Usb
