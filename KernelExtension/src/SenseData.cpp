/*
 * Reads one task's sense bytes and turns them into a not-ready verdict and a packed value. Fetch
 * has to run first, since both answers come from the bytes it stored.
 */
#include "SenseData.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kVendorSpecificSenseKey = 0x09;
constexpr std::uint8_t kCameraNotReadyAsc = 0x81;

} // namespace

void SenseData::Fetch(const IOSCSIPrimaryCommandsDevice& device, const SCSITaskIdentifier& task) {
    bytes_.fill(0);
    const std::size_t held = device.GetAutoSenseDataSize(task);
    delivered_ = device.GetAutoSenseData(task, bytes_.data(), std::min(held, bytes_.size()));
}

bool SenseData::IsCameraNotReady() const {
    return key() == kVendorSpecificSenseKey && asc() == kCameraNotReadyAsc &&
           (ascq() == 0x81 || ascq() == 0x83);
}

std::uint32_t SenseData::Value(SCSITaskStatus status) const {
    if (!delivered_)
        return 0;
    // Sense 0x09, 0x81, 0x83 packs to 0x098183, and the non-zero key makes it 0xFF098183.
    std::uint32_t value = std::uint32_t{key()} << 16 | std::uint32_t{asc()} << 8 | ascq();
    if (status != kSCSITaskStatus_GOOD || key() != 0)
        value |= 0xFF000000;
    return value;
}
