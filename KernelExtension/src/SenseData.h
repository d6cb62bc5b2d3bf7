#pragma once

#include "IOSCSIPrimaryCommandsDevice.h"

#include <array>
#include <cstdint>

// The fixed-format sense data of one task: at most its first 18 bytes, the rest zero.
class SenseData {
public:
    static constexpr std::size_t kSize = 18;

    // Copies no more than fits, into zeroed bytes, whatever length the task holds.
    void Fetch(const IOSCSIPrimaryCommandsDevice& device, const SCSITaskIdentifier& task);

    // The camera's own not-ready report: vendor-specific sense key, ASC 0x81, ASCQ 0x81 or 0x83.
    bool IsCameraNotReady() const;
    // 0 when none came; else key << 16 | ASC << 8 | ASCQ, with 0xFF000000 added when the
    // task status or the key byte is not 0.
    std::uint32_t Value(SCSITaskStatus status) const;

private:
    std::uint8_t key() const { return bytes_[2]; }
    std::uint8_t asc() const { return bytes_[12]; }
    std::uint8_t ascq() const { return bytes_[13]; }

    std::array<std::uint8_t, kSize> bytes_{};
    bool delivered_ = false;
};
