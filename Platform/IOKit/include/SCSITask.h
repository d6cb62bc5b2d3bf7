#pragma once

#include "IOMemoryDescriptor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// How a task ended on the way to the device, apart from what the device said about it.
enum SCSIServiceResponse : std::uint8_t {
    kSCSIServiceResponse_Request_In_Process = 0,
    kSCSIServiceResponse_SERVICE_DELIVERY_OR_TARGET_FAILURE = 1,
    kSCSIServiceResponse_TASK_COMPLETE = 2,
};

// What the device said about a task it completed.
enum SCSITaskStatus : std::uint8_t {
    kSCSITaskStatus_GOOD = 0x00,
    kSCSITaskStatus_CHECK_CONDITION = 0x02,
    kSCSITaskStatus_BUSY = 0x08,
    kSCSITaskStatus_No_Status = 0xFF,
};

enum SCSIDataTransferDirection : std::uint8_t {
    kSCSIDataTransfer_NoDataTransfer = 0,
    kSCSIDataTransfer_FromInitiatorToTarget = 1,
    kSCSIDataTransfer_FromTargetToInitiator = 2,
};

// A task holds at most this much auto-sense data, whatever the device sends.
constexpr std::size_t kSCSITaskMaxSenseDataSize = 252;

// One SCSI command on its way to a device and its outcome.
struct SCSITask {
    std::vector<std::uint8_t> commandDescriptorBlock;
    std::shared_ptr<IOMemoryDescriptor> dataBuffer;
    std::uint64_t requestedTransferCount = 0;
    std::uint8_t direction = kSCSIDataTransfer_NoDataTransfer;
    SCSIServiceResponse serviceResponse = kSCSIServiceResponse_Request_In_Process;
    SCSITaskStatus status = kSCSITaskStatus_No_Status;
    std::uint64_t realizedTransferCount = 0;
    std::vector<std::uint8_t> autoSenseData;
};

using SCSITaskIdentifier = std::shared_ptr<SCSITask>;

// The command-block lengths SCSI defines.
template <std::size_t Length>
using SCSICommandDescriptorBlock = std::array<std::uint8_t, Length>;
