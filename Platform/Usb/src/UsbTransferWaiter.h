#pragma once

#include "UsbGadget.h"
#include "UsbResult.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace Usb {

// The host-side bookkeeping that every handle shares: transfers that wait for their
// completion, bounded by a time-out, ended at once by a cancel or by the device's removal.
// Completions arrive on any thread.
class UsbTransferWaiter {
public:
    // Registers a new transfer and gives its id; false (no id) once the device is removed.
    bool Begin(std::uint64_t& id);

    // Delivers a completion; false when nobody waits for that id any more (it timed out or
    // was cancelled), so the outcome is dropped.
    bool Complete(std::uint64_t id, UsbTransferOutcome outcome);

    // Waits for the transfer's completion and forgets it. Success with `outcome` filled, or
    // Timeout, Cancelled or NoDevice: then the caller should take the transfer back.
    UsbResult Wait(std::uint64_t id, unsigned timeoutMs, UsbTransferOutcome& outcome);

    // True once the transfer has its completion, was cancelled, or the device was removed:
    // a Wait for it returns at once.
    bool Ended(std::uint64_t id) const;

    // Ends every waiting transfer with Cancelled.
    void CancelAll();

    // Ends every waiting transfer with NoDevice, and every later Begin fails.
    void Remove();
    bool IsRemoved() const;

private:
    struct Slot {
        bool done = false;
        bool cancelled = false;
        UsbTransferOutcome outcome;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, Slot> slots_;
    std::uint64_t nextId_ = 1;
    bool removed_ = false;
};

} // namespace Usb
