#pragma once

#include "BulkOnlyWrappers.h"
#include "SCSIDeviceTransport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

enum class BulkPipe {
    kIn,
    kOut,
};

enum class BulkPipeStatus {
    kOk,
    kStall,
    kTimeout,
    kError,
};

struct BulkPipeResult {
    BulkPipeStatus status = BulkPipeStatus::kError;
    std::size_t transferred = 0;
};

// What Bulk-Only Transport needs from the USB device: its two bulk endpoints of the
// mass-storage interface and the interface's reset.
class BulkOnlyPipes {
public:
    virtual ~BulkOnlyPipes() = default;
    virtual BulkPipeResult BulkOut(const std::uint8_t* data, std::size_t length,
                                   std::uint32_t timeoutMs) = 0;
    // At most length bytes; transferred says how many came.
    virtual BulkPipeResult BulkIn(std::uint8_t* data, std::size_t length,
                                  std::uint32_t timeoutMs) = 0;
    virtual bool ClearHalt(BulkPipe pipe) = 0;
    // Bulk-Only Mass Storage Reset, then a cleared halt on both pipes.
    virtual bool ResetRecovery() = 0;
};

// SCSI tasks as Bulk-Only Transport: command block wrapper, data phase, status wrapper. A
// failed status is followed by REQUEST SENSE, whose data become the task's sense data. A
// status wrapper that is short, carries another signature or tag, reports a phase error or
// never comes, and a wrapper or data phase the device does not take, end in a reset
// recovery and a delivery failure: never a completed task.
class BulkOnlyTransport final : public SCSIDeviceTransport {
public:
    explicit BulkOnlyTransport(std::shared_ptr<BulkOnlyPipes> pipes, std::uint8_t lun = 0);

    SCSITransportResult Execute(const SCSITransportRequest& request) override;

private:
    enum class Outcome {
        kPassed,
        kFailed,
        kTransportFailure,
    };
    struct Transaction {
        Outcome outcome = Outcome::kTransportFailure;
        std::uint64_t transferred = 0;
    };

    Transaction Run(const SCSITransportRequest& request);
    // Sends the request's data or receives into its buffer; false when the device failed.
    bool RunDataPhase(const SCSITransportRequest& request, std::uint64_t* transferred);
    // The device's status wrapper for this tag; nothing when none that holds together came.
    std::optional<CommandStatusWrapper> ReadStatus(std::uint32_t tag, std::uint32_t timeoutMs);
    std::vector<std::uint8_t> RequestSense(std::uint32_t timeoutMs);

    const std::shared_ptr<BulkOnlyPipes> pipes_;
    const std::uint8_t lun_;
    std::atomic<std::uint32_t> nextTag_{1};
};
