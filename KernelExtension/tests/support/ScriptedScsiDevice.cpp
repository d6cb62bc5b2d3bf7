/*
 * Answers SCSI requests from a stored reply and logs each request with the data it carried. The
 * reply stays in force until SetReply replaces it, so one setting serves several commands. A
 * single mutex guards reply and log, which lets a test set and inspect them while another thread
 * executes commands.
 */
#include "ScriptedScsiDevice.h"

#include <algorithm>

void ScriptedScsiDevice::SetReply(Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = std::move(reply);
}

std::vector<ScriptedScsiDevice::Received> ScriptedScsiDevice::ReceivedCommands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

SCSITransportResult ScriptedScsiDevice::Execute(const SCSITransportRequest& request) {
    Received received{request.commandDescriptorBlock,
                      request.direction,
                      request.requestedTransferCount,
                      request.timeoutMs,
                      {}};
    SCSITransportResult result;
    // Held to the end, so data, status and sense all come from one reply even if SetReply is
    // called meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    if (request.direction == kSCSIDataTransfer_FromInitiatorToTarget && request.buffer) {
        received.dataOut.resize(request.requestedTransferCount);
        result.transferredCount =
            request.buffer->readBytes(0, received.dataOut.data(), received.dataOut.size());
        // Trimmed to what the buffer delivered: 512 bytes requested with 100 available leaves 100
        // in the log.
        received.dataOut.resize(result.transferredCount);
    } else if (request.direction == kSCSIDataTransfer_FromTargetToInitiator && request.buffer) {
        // The shorter side decides: 36 reply bytes for a 512-byte request transfer 36, and so do
        // 512 for a request of 36.
        const std::size_t count =
            std::min<std::size_t>(reply_.dataIn.size(), request.requestedTransferCount);
        result.transferredCount = request.buffer->writeBytes(0, reply_.dataIn.data(), count);
    }
    received_.push_back(std::move(received));
    result.serviceResponse = reply_.serviceResponse;
    result.status = reply_.status;
    result.senseData = reply_.senseData;
    return result;
}

std::vector<std::uint8_t> ScriptedScsiDevice::Sense(std::uint8_t key, std::uint8_t asc,
                                                    std::uint8_t ascq, std::size_t size) {
    // At least 14 bytes are allocated so that the write to index 13 stays in range; the final
    // resize then cuts shorter requests. With size 8 the key survives, but ASC and ASCQ are
    // dropped.
    std::vector<std::uint8_t> sense(std::max<std::size_t>(size, 14));
    sense[0] = 0x70;
    sense[2] = key;
    // Additional length: 10 bytes after byte 7 make 18 in total. It stays 10 for other sizes.
    sense[7] = 10;
    sense[12] = asc;
    sense[13] = ascq;
    sense.resize(size);
    return sense;
}

ScriptedScsiDevice::Reply ScriptedScsiDevice::Good() {
    return {};
}

ScriptedScsiDevice::Reply ScriptedScsiDevice::CheckCondition(std::vector<std::uint8_t> sense) {
    Reply reply;
    reply.status = kSCSITaskStatus_CHECK_CONDITION;
    reply.senseData = std::move(sense);
    return reply;
}

ScriptedScsiDevice::Reply ScriptedScsiDevice::NoAnswer() {
    Reply reply;
    reply.serviceResponse = kSCSIServiceResponse_SERVICE_DELIVERY_OR_TARGET_FAILURE;
    reply.status = kSCSITaskStatus_No_Status;
    return reply;
}
