/*
 * Keeps one slot per transfer under a single mutex. Begin adds the slot, Complete or CancelAll
 * marks it, and Wait sleeps until it is marked, then erases it. Removal is one flag for all slots
 * and is never taken back. All waiters share one condition variable, so each change wakes them all
 * and each checks its own slot.
 */
#include "UsbTransferWaiter.h"

#include <chrono>

namespace Usb {

bool UsbTransferWaiter::Begin(std::uint64_t& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (removed_) {
        return false;
    }
    id = nextId_++;
    slots_[id];
    return true;
}

bool UsbTransferWaiter::Complete(std::uint64_t id, UsbTransferOutcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto slot = slots_.find(id);
    // A cancelled slot refuses a late completion even before its waiter has woken, so the waiter's
    // result agrees with what the completing side was told.
    if (slot == slots_.end() || slot->second.done || slot->second.cancelled) {
        return false;
    }
    slot->second.done = true;
    slot->second.outcome = std::move(outcome);
    changed_.notify_all();
    return true;
}

UsbResult UsbTransferWaiter::Wait(std::uint64_t id, unsigned timeoutMs,
                                  UsbTransferOutcome& outcome) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The reference survives the unlocked sleep, because a map does not move this slot when others
    // are added or erased.
    Slot& slot = slots_[id];
    const bool ended = changed_.wait_until(lock, deadline,
                                           [&] { return slot.done || slot.cancelled || removed_; });
    UsbResult result = UsbResult::Timeout;
    // A completion wins over a removal, and a removal over a cancel, so data that did arrive is
    // not thrown away.
    if (slot.done) {
        outcome = std::move(slot.outcome);
        result = UsbResult::Success;
    } else if (removed_) {
        result = UsbResult::NoDevice;
    } else if (ended) {
        result = UsbResult::Cancelled;
    }
    slots_.erase(id);
    return result;
}

bool UsbTransferWaiter::Ended(std::uint64_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto slot = slots_.find(id);
    return removed_ || slot == slots_.end() || slot->second.done || slot->second.cancelled;
}

void UsbTransferWaiter::CancelAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : slots_) {
        // A finished slot keeps its outcome although its waiter has not yet fetched it.
        entry.second.cancelled = !entry.second.done;
    }
    changed_.notify_all();
}

void UsbTransferWaiter::Remove() {
    std::lock_guard<std::mutex> lock(mutex_);
    removed_ = true;
    changed_.notify_all();
}

bool UsbTransferWaiter::IsRemoved() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return removed_;
}

} // namespace Usb
