/*
 * Carries one SCSI command at a time over a pair of bulk pipes: a command wrapper goes out, the
 * data moves, and a status wrapper comes back. Execute turns the outcome of Run into a transport
 * result. When the device reports a failed command, Execute sends a second command through Run to
 * fetch the sense data. Every command takes its tag from the shared counter nextTag_, and a status
 * wrapper counts as the answer only if it carries the same tag. Failures that leave the exchange
 * in doubt end in a reset recovery before control returns to the caller.
 */
#include "BulkOnlyTransport.h"

#include "IOBufferMemoryDescriptor.h"

#include <algorithm>

namespace {

// Serves as the allocation length in the command block, as the transfer count and as the buffer
// size, so the three must stay equal.
constexpr std::uint8_t kRequestSenseLength = 18;

// A short transfer counts as a failure even when the pipe reports success; Run uses this for the
// command wrapper, which has to go out whole.
bool IsComplete(const BulkPipeResult& result, std::size_t length) {
    return result.status == BulkPipeStatus::kOk && result.transferred == length;
}

} // namespace

BulkOnlyTransport::BulkOnlyTransport(std::shared_ptr<BulkOnlyPipes> pipes, std::uint8_t lun)
    : pipes_(std::move(pipes)), lun_(lun) {}

// A result starts out as a delivery failure with no status, so the early return after a reset
// needs no further fields. A command the device failed is still a completed task: it is reported
// as a check condition, with sense data if that could be read.
SCSITransportResult BulkOnlyTransport::Execute(const SCSITransportRequest& request) {
    SCSITransportResult result;
    const Transaction transaction = Run(request);
    if (transaction.outcome == Outcome::kTransportFailure) {
        pipes_->ResetRecovery();
        return result;
    }
    result.serviceResponse = kSCSIServiceResponse_TASK_COMPLETE;
    result.transferredCount = transaction.transferred;
    if (transaction.outcome == Outcome::kPassed) {
        result.status = kSCSITaskStatus_GOOD;
        return result;
    }
    result.status = kSCSITaskStatus_CHECK_CONDITION;
    // The sense data is fetched before returning, ahead of any other command. If the fetch fails,
    // senseData stays empty and the check condition stands.
    result.senseData = RequestSense(request.timeoutMs);
    return result;
}

// Returns a default transaction on each early exit, which callers see as a transport failure. The
// transferred count is the smaller of what the host moved and what the residue leaves: with 512
// bytes requested and moved and a residue of 112, it is 400. A residue above the request is first
// cut to the request, so the subtraction cannot wrap and gives 0.
BulkOnlyTransport::Transaction BulkOnlyTransport::Run(const SCSITransportRequest& request) {
    Transaction transaction;
    const std::uint64_t count =
        request.direction == kSCSIDataTransfer_NoDataTransfer ? 0 : request.requestedTransferCount;
    // The wrapper has room for 16 command bytes and a 32-bit transfer length, so larger requests
    // are refused here rather than truncated by the encoder or the cast below.
    if (pipes_ == nullptr || request.commandDescriptorBlock.empty() ||
        request.commandDescriptorBlock.size() > 16 || count > UINT32_MAX)
        return transaction;

    CommandBlockWrapper command;
    command.tag = nextTag_++;
    command.dataTransferLength = static_cast<std::uint32_t>(count);
    command.flags = request.direction == kSCSIDataTransfer_FromTargetToInitiator
                        ? kCommandBlockWrapperFlagDataIn
                        : 0;
    command.lun = lun_;
    command.commandBlock = request.commandDescriptorBlock;
    const auto wrapper = EncodeCommandBlockWrapper(command);
    if (!IsComplete(pipes_->BulkOut(wrapper.data(), wrapper.size(), request.timeoutMs),
                    wrapper.size()))
        return transaction;

    std::uint64_t transferred = 0;
    // With a count of zero the data phase is skipped altogether, and a null buffer is then
    // acceptable.
    if (count != 0 && !RunDataPhase(request, &transferred))
        return transaction;

    const std::optional<CommandStatusWrapper> status = ReadStatus(command.tag, request.timeoutMs);
    // A status value above the failed one says nothing usable about the command, so it is handled
    // like a missing wrapper and leads to a reset.
    if (!status || status->status > kCommandStatusFailed)
        return transaction;
    // The device's residue can only lower what the host counted.
    transaction.transferred = std::min<std::uint64_t>(
        transferred, count - std::min<std::uint64_t>(status->dataResidue, count));
    transaction.outcome =
        status->status == kCommandStatusPassed ? Outcome::kPassed : Outcome::kFailed;
    return transaction;
}

// Moves the data through a temporary vector, since the pipes take raw pointers and the descriptor
// gives access by copying. A true result means the status wrapper can be read next, not that all
// the bytes moved: a short transfer and a cleared stall both count, and transferred holds the
// partial amount. A time-out or a failed ClearHalt gives false.
bool BulkOnlyTransport::RunDataPhase(const SCSITransportRequest& request,
                                     std::uint64_t* transferred) {
    if (request.buffer == nullptr)
        return false;
    // Zero-filled, so if the descriptor holds less than the requested count, the rest goes out as
    // zeros.
    std::vector<std::uint8_t> bytes(request.requestedTransferCount, 0);
    BulkPipeResult result;
    BulkPipe pipe;
    if (request.direction == kSCSIDataTransfer_FromInitiatorToTarget) {
        pipe = BulkPipe::kOut;
        request.buffer->readBytes(0, bytes.data(), bytes.size());
        result = pipes_->BulkOut(bytes.data(), bytes.size(), request.timeoutMs);
        *transferred = std::min<std::uint64_t>(result.transferred, bytes.size());
    } else {
        pipe = BulkPipe::kIn;
        result = pipes_->BulkIn(bytes.data(), bytes.size(), request.timeoutMs);
        *transferred = request.buffer->writeBytes(
            0, bytes.data(), std::min<std::uint64_t>(result.transferred, bytes.size()));
    }
    // A stalled data phase still ends with a status wrapper once the halt is cleared.
    if (result.status == BulkPipeStatus::kStall)
        return pipes_->ClearHalt(pipe);
    return result.status == BulkPipeStatus::kOk;
}

// Gives a wrapper only if it has the exact size, the right signature and the tag of the command
// just sent. The tag check keeps a late answer to an earlier command from being taken for this
// one. A second stall is not retried and yields nullopt.
std::optional<CommandStatusWrapper> BulkOnlyTransport::ReadStatus(std::uint32_t tag,
                                                                  std::uint32_t timeoutMs) {
    std::uint8_t bytes[kCommandStatusWrapperSize] = {};
    BulkPipeResult result = pipes_->BulkIn(bytes, sizeof bytes, timeoutMs);
    // A stall before the status wrapper is cleared and the wrapper read once more.
    if (result.status == BulkPipeStatus::kStall) {
        if (!pipes_->ClearHalt(BulkPipe::kIn))
            return std::nullopt;
        result = pipes_->BulkIn(bytes, sizeof bytes, timeoutMs);
    }
    if (result.status != BulkPipeStatus::kOk)
        return std::nullopt;
    const std::optional<CommandStatusWrapper> status =
        DecodeCommandStatusWrapper(bytes, std::min(result.transferred, sizeof bytes));
    if (!status || status->signature != kCommandStatusWrapperSignature || status->tag != tag)
        return std::nullopt;
    return status;
}

// Calls Run and not Execute, so a failed sense command cannot trigger another sense request and
// recurse. An empty vector stands for any failure; after a transport failure the pipes are reset
// here, because Execute does not do so on this path.
std::vector<std::uint8_t> BulkOnlyTransport::RequestSense(std::uint32_t timeoutMs) {
    const auto buffer = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, kRequestSenseLength);
    if (buffer == nullptr)
        return {};
    SCSITransportRequest request;
    request.commandDescriptorBlock = {0x03, 0, 0, 0, kRequestSenseLength, 0};
    request.direction = kSCSIDataTransfer_FromTargetToInitiator;
    request.buffer = buffer;
    request.requestedTransferCount = kRequestSenseLength;
    request.timeoutMs = timeoutMs;
    const Transaction transaction = Run(request);
    if (transaction.outcome == Outcome::kTransportFailure) {
        pipes_->ResetRecovery();
        return {};
    }
    if (transaction.outcome != Outcome::kPassed)
        return {};
    // Sized by what arrived and not by what was asked for: a residue of 4 on a full 18-byte
    // transfer leaves 14 bytes.
    std::vector<std::uint8_t> sense(transaction.transferred);
    buffer->readBytes(0, sense.data(), sense.size());
    return sense;
}
