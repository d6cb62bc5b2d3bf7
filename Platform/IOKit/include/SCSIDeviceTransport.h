#pragma once

#include "IOMemoryDescriptor.h"
#include "SCSITask.h"

#include <cstdint>
#include <memory>
#include <vector>

// One command for the device, as the nub hands it to the transport.
struct SCSITransportRequest {
    std::vector<std::uint8_t> commandDescriptorBlock;
    std::uint8_t direction = kSCSIDataTransfer_NoDataTransfer;
    // Read from for host-to-device, written into for device-to-host; never beyond its length.
    std::shared_ptr<IOMemoryDescriptor> buffer;
    std::uint64_t requestedTransferCount = 0;
    std::uint32_t timeoutMs = 0;
};

// What came back.
struct SCSITransportResult {
    // Task complete only when the device answered with a status; a time-out, a lost or
    // malformed status and a transport reset all give a delivery failure.
    SCSIServiceResponse serviceResponse = kSCSIServiceResponse_SERVICE_DELIVERY_OR_TARGET_FAILURE;
    SCSITaskStatus status = kSCSITaskStatus_No_Status;
    std::uint64_t transferredCount = 0;
    // The device's sense data after a check condition, as it sent them (any length).
    std::vector<std::uint8_t> senseData;
};

// How the SCSI tasks of a nub reach their device. Over USB this is Bulk-Only Transport: a
// command block wrapper, the data phase, the status wrapper; a failed status is followed by
// REQUEST SENSE for the sense data, and a status wrapper with a wrong signature or tag, or
// none at all, ends in a reset recovery and a delivery failure. The nub calls Execute for
// one task at a time.
class SCSIDeviceTransport {
public:
    virtual ~SCSIDeviceTransport() = default;
    virtual SCSITransportResult Execute(const SCSITransportRequest& request) = 0;
};
