#pragma once

#include "KoVidPid.h"
#include "XpError.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the mode switch needs of a camera in USB mass-storage mode: counting such cameras,
// opening the first, unmounting its volumes and one SCSI command with a host-to-device data
// phase; and, for the busy rule, the identifiers of every USB device. Entries return 0 on
// success and run on the camera request controller's thread.
class KoMassStorageAccess {
public:
    virtual ~KoMassStorageAccess() = default;

    virtual XpError Initialize() = 0;
    virtual XpError Finalize() = 0;
    virtual XpError SetVidPid(const std::vector<KoVidPid>& vidPid) = 0;
    virtual XpError GetDeviceCount(unsigned* count) = 0;
    // Every device on the USB bus, supported or not.
    virtual XpError EnumerateDevice(std::vector<KoVidPid>& devices) = 0;
    virtual XpError OpenDevice() = 0;
    virtual XpError CloseDevice() = 0;
    virtual XpError Unmount() = 0;
    // `sense` receives the command's sense value; 0 is success.
    virtual XpError ExecuteScsiCommandSend(const std::vector<std::uint8_t>& cdb,
                                           const std::vector<std::uint8_t>& data,
                                           unsigned timeoutMs, std::uint32_t* sense) = 0;
};

// The real one: KoUsbAbstraction, through the kernel extension's user client.
std::shared_ptr<KoMassStorageAccess> CreateUsbMassStorageAccess();
