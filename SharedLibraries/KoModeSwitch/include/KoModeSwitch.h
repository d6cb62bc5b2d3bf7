#pragma once

#include "KoMassStorageAccess.h"
#include "KoVidPid.h"
#include "XpError.h"
#include "XpString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

constexpr XpError kModeSwitchErrNotOpen = 0x8101;
constexpr XpError kModeSwitchErrDeviceNotFound = 0x8105;
constexpr XpError kModeSwitchErrAlreadyOpen = 0x8107;
constexpr XpError kModeSwitchErrOpenFailed = 0x810D;
constexpr XpError kModeSwitchErrCloseFailed = 0x810E;
constexpr XpError kModeSwitchErrUnmountFailed = 0xC201;

// Counts the connected supported cameras per USB mode and switches one in MTP or
// mass-storage mode into the application-transfer mode, then waits until it is back on the
// bus in that mode. Every entry runs on the camera request controller's thread and returns
// 0 on success.
class KoModeSwitch {
public:
    struct ExtCmd {
        std::uint16_t command = 0; // 5: the mode switch
        const std::vector<unsigned char>& data;
    };
    struct ExtRsp {
        std::uint16_t response = 0; // PTP response code, or the low half of the sense value
    };
    using Sleeper = std::function<void(unsigned milliseconds)>;

    static XpError Initialize();
    static XpError Finalize();
    static XpError SetVidPid(const KoVidPidInfoList& list);
    // Counts the supported cameras whose listed mode is in `mask`; with update the counts per
    // mode are kept for OpenDevice. `count` holds the total whatever the result.
    static XpError CountDevice(KoUsbMode mask, unsigned* count, bool update);
    static XpError OpenDevice(bool update);
    static XpError CloseDevice();
    static XpError ExecCommand(const ExtCmd& command, ExtRsp* response);
    static XpError DoExecSwitch(bool update);
    static XpError ExecSwitch(bool update);
    // 4 application mode, 1 MTP, 2 mass storage, 0 none, by the last updating count.
    static std::uint32_t GetUsbMode();
    static XpError CheckExclusiveApplications(XpStringT<char>* name);

    static KoUsbMode ResolveUsbMode(const KoVidPidInfo& info);

    // The mass-storage side (KoUsbAbstraction by default) and the sleeper of the waits
    // (a real sleep by default); tests put their own in place.
    static void SetMassStorageAccess(std::shared_ptr<KoMassStorageAccess> access);
    static void SetSleeper(Sleeper sleeper);
};
