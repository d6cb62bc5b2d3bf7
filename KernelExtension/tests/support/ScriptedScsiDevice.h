#pragma once

#include "SCSIDeviceTransport.h"

#include <cstdint>
#include <mutex>
#include <vector>

// A device behind the SCSI transport that answers every command with the reply it was
// given, and remembers what reached it.
class ScriptedScsiDevice : public SCSIDeviceTransport {
public:
    struct Reply {
        SCSIServiceResponse serviceResponse = kSCSIServiceResponse_TASK_COMPLETE;
        SCSITaskStatus status = kSCSITaskStatus_GOOD;
        std::vector<std::uint8_t> senseData;
        // Device-to-host: what the device sends.
        std::vector<std::uint8_t> dataIn;
    };

    struct Received {
        std::vector<std::uint8_t> cdb;
        std::uint8_t direction;
        std::uint64_t requestedTransferCount;
        std::uint32_t timeoutMs;
        // Host-to-device: what arrived.
        std::vector<std::uint8_t> dataOut;
    };

    void SetReply(Reply reply);
    std::vector<Received> ReceivedCommands() const;

    SCSITransportResult Execute(const SCSITransportRequest& request) override;

    // Fixed-format sense data with the key, ASC and ASCQ at bytes 2, 12 and 13.
    static std::vector<std::uint8_t> Sense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq,
                                           std::size_t size = 18);
    static Reply Good();
    static Reply CheckCondition(std::vector<std::uint8_t> sense);
    // No status wrapper came back.
    static Reply NoAnswer();

private:
    mutable std::mutex mutex_;
    Reply reply_;
    std::vector<Received> received_;
};
