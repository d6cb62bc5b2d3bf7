/*
 * Plays the device as a small state machine. BulkOut takes a command wrapper, and Answer prepares
 * the reply data and the status and chooses the next phase. One data transfer in either direction
 * leads to the status phase, and BulkIn then sends the status and returns to the command phase. A
 * transfer that does not fit the phase times out.
 */
#include "FakeBulkDevice.h"

#include <algorithm>

BulkPipeResult FakeBulkDevice::BulkOut(const std::uint8_t* data, std::size_t length,
                                       std::uint32_t) {
    if (phase_ == Phase::kDataOut) {
        // A single transfer ends the data phase, whatever its length.
        dataOut.insert(dataOut.end(), data, data + length);
        phase_ = Phase::kStatus;
        return {BulkPipeStatus::kOk, length};
    }
    if (phase_ != Phase::kCommand || faults.commandWrapperTimesOut)
        return {BulkPipeStatus::kTimeout, 0};
    const auto command = DecodeCommandBlockWrapper(data, length);
    if (!command)
        return {BulkPipeStatus::kStall, 0};
    commands.push_back(*command);
    Answer(*command);
    return {BulkPipeStatus::kOk, length};
}

void FakeBulkDevice::Answer(const CommandBlockWrapper& command) {
    const bool requestSense = command.commandBlock[0] == 0x03;
    const std::vector<std::uint8_t>& reply = requestSense ? senseData : dataIn;
    // The host never gets more than it asked for, even if the test holds a longer reply.
    pendingIn_.assign(reply.begin(), reply.begin() + std::min<std::size_t>(
                                                         reply.size(), command.dataTransferLength));
    pendingStatus_.signature =
        faults.wrongSignature ? kCommandBlockWrapperSignature : kCommandStatusWrapperSignature;
    pendingStatus_.tag = faults.wrongTag ? command.tag + 1 : command.tag;
    // REQUEST SENSE passes even when a failure is set, so the host can fetch the sense data after
    // a failed command.
    pendingStatus_.status = requestSense        ? std::uint8_t{kCommandStatusPassed}
                            : faults.phaseError ? std::uint8_t{kCommandStatusPhaseError}
                                                : status;
    const bool in = (command.flags & kCommandBlockWrapperFlagDataIn) != 0;
    // For data to the host, the residue is what was asked for but not sent: 36 asked with 20 held
    // gives 16.
    pendingStatus_.dataResidue =
        in ? command.dataTransferLength - static_cast<std::uint32_t>(pendingIn_.size())
           : outResidue;
    if (command.dataTransferLength == 0)
        phase_ = Phase::kStatus;
    else
        phase_ = in ? Phase::kDataIn : Phase::kDataOut;
    statusStalled_ = false;
}

BulkPipeResult FakeBulkDevice::BulkIn(std::uint8_t* data, std::size_t length, std::uint32_t) {
    if (phase_ == Phase::kDataIn) {
        // Moves on even if the data stalls, so the host can still read the status after clearing
        // the halt.
        phase_ = Phase::kStatus;
        if (faults.stallDataIn)
            return {BulkPipeStatus::kStall, 0};
        const std::size_t count = std::min(length, pendingIn_.size());
        std::copy_n(pendingIn_.begin(), count, data);
        return {BulkPipeStatus::kOk, count};
    }
    if (phase_ != Phase::kStatus || faults.noStatus)
        return {BulkPipeStatus::kTimeout, 0};
    // Stalls once per command, as Answer resets the flag; the repeated read gets the status.
    if (faults.stallStatusOnce && !statusStalled_) {
        statusStalled_ = true;
        return {BulkPipeStatus::kStall, 0};
    }
    const auto bytes = EncodeCommandStatusWrapper(pendingStatus_);
    const std::size_t count =
        std::min(length, faults.shortStatus ? bytes.size() - 1 : bytes.size());
    // With shortStatus the 13-byte wrapper is sent as 12 bytes.
    std::copy_n(bytes.begin(), count, data);
    phase_ = Phase::kCommand;
    return {BulkPipeStatus::kOk, count};
}

bool FakeBulkDevice::ClearHalt(BulkPipe) {
    ++clearedHalts;
    return true;
}

bool FakeBulkDevice::ResetRecovery() {
    ++resets;
    // Gives up the command in progress, so a status not yet read is never sent.
    phase_ = Phase::kCommand;
    return true;
}
