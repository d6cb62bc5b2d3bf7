#pragma once

#include "KoUsbResultCodes.h"
#include "KoVidPid.h"
#include "XpError.h"
#include "XpString.h"

#include <chrono>
#include <cstdint>
#include <vector>

// Supported cameras in USB mass-storage mode, reached through the kernel extension: they
// count only when its driver sits below their USB device in the registry. The first one
// counted is opened through the driver's user client, its disks are unmounted, and one SCSI
// command with a host-to-device data phase is sent to it. Every entry runs on the camera
// request controller's thread only and returns 0 on success.
class KoUsbAbstraction {
public:
    struct ScsiCmd {
        std::vector<unsigned char> cdb; // 6, 10, 12 or 16 bytes
        unsigned timeoutMs = 10000;
    };
    struct ScsiRsp {
        // 0 without sense data, else sense key << 16 | ASC << 8 | ASCQ, with 0xFF000000 added
        // when the status or the sense key is not 0.
        std::uint32_t sense = 0;
    };

    static XpError Initialize(); // also loads the kernel extension
    static XpError Finalize();   // closes a connection left open first
    static XpError SetVidPid(const std::vector<KoVidPid>& vidPid);
    // Replaces the found devices by a new look at the registry.
    static XpError GetDeviceCount(unsigned* count);
    // Appends the identifiers of every USB device, supported or not.
    static XpError EnumerateDevice(std::vector<KoVidPid>* out);
    // Opens the first found device when it is still there with the same serial number and
    // disks.
    static XpError OpenDevice();
    static XpError CloseDevice();
    // Unmounts the first found device's disks in order; the first that refuses, or does not
    // answer within the wait limit (0x8003), ends it.
    static XpError Unmount();
    // A command that failed without sense data is 0x8000; one with sense data is 0 with the
    // sense value, which the caller judges.
    static XpError ExecuteScsiCommandSend(const ScsiCmd& command,
                                          const std::vector<unsigned char>* data,
                                          ScsiRsp* response);
    // Not supported: 0x8001.
    static XpError ExecuteScsiCommand(ScsiCmd* command, ScsiRsp* response);
    static XpError ExecuteScsiCommandRecv(const ScsiCmd& command, std::vector<unsigned char>* data,
                                          ScsiRsp* response);
    // No program that would conflict with the camera is detected on this platform.
    static XpError CheckExclusiveApplications(XpStringT<char>* name);

    // How long one disk's unmount is waited for; tests shorten it.
    static void SetUnmountWaitLimit(std::chrono::milliseconds limit);
};
