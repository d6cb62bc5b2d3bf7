/*
 * Moves a supported camera from MTP or mass-storage mode into application-transfer mode by
 * counting, opening, sending one command and then polling until the camera shows up again.
 * ExecSwitch drives the loop; DoExecSwitch makes one attempt through OpenDevice, ExecCommand and
 * CloseDevice. CountDevice sorts the list given to SetVidPid by mode and, when updating, stores
 * the counts from which OpenDevice picks its path. This state sits in file-level variables without
 * a lock, so calls must come from one thread. Initialize comes first, then SetVidPid, then an
 * updating count or a switch with update set.
 */
#include "KoModeSwitch.h"

#include "KoDeviceLog.h"
#include "KoLogger.h"
#include "KoMtpAbstraction.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

using KoDeviceLog::kError;
using KoDeviceLog::kInfo;
using KoDeviceLog::kWarning;

namespace {

enum OpenPath : std::uint32_t {
    kPathNone = 0,
    kPathMtp = 1,
    kPathMassStorage = 2,
};

constexpr std::uint16_t kSwitchCommand = 5;
constexpr std::uint16_t kSwitchOperation = 0x9280;
constexpr std::uint16_t kResponseOk = 0x2001;
constexpr std::uint8_t kScsiVendorOperation = 0x7A;
constexpr std::size_t kCdbLength = 12;
constexpr unsigned kScsiTimeoutMs = 10000;
constexpr std::size_t kSwitchBlockLength = 16;
constexpr std::uint8_t kApplicationTransferMode = 2;
// Three attempts of 60 passes with one interval each, plus one interval between attempts, make at
// most 3 * 60 + 2 = 182 sleeps, so ExecSwitch can block its thread for over three minutes.
constexpr int kAttempts = 3;
constexpr int kWaitPasses = 60;
constexpr unsigned kIntervalMs = 1000;

// The path that is open now, set by OpenDevice and read by ExecCommand and CloseDevice to choose
// the transport. It is separate from the counts below, which tell what was connected at the last
// updating count.
std::uint32_t gMode = kPathNone;
std::unique_ptr<KoVidPidInfoList> gDeviceList;
unsigned gApplicationCount = 0;
unsigned gMtpCount = 0;
unsigned gMassStorageCount = 0;
std::shared_ptr<KoMassStorageAccess> gMassStorage;
KoModeSwitch::Sleeper gSleeper;

// Creates the USB implementation on first use when SetMassStorageAccess has put nothing in place,
// so another access must be set before Initialize.
KoMassStorageAccess& MassStorage() {
    if (!gMassStorage) {
        gMassStorage = CreateUsbMassStorageAccess();
    }
    return *gMassStorage;
}

void Sleep(unsigned milliseconds) {
    if (gSleeper) {
        gSleeper(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

bool Shares(KoUsbMode mode, std::uint32_t bits) {
    return (static_cast<std::uint32_t>(mode) & bits) != 0;
}

// The USB devices that match an entry of the list, each device at most once.
unsigned CountMatching(const std::vector<KoVidPid>& devices, const std::vector<KoVidPid>& list) {
    return static_cast<unsigned>(
        std::count_if(devices.begin(), devices.end(), [&](const KoVidPid& device) {
            return std::any_of(list.begin(), list.end(), [&](const KoVidPid& entry) {
                return entry.GetVid() == device.GetVid() && entry.GetPid() == device.GetPid();
            });
        }));
}

// Passes update as false so that the MTP and mass-storage counts OpenDevice still needs stay as
// they were. A failed count is taken as no camera, which lets the switch go on.
bool ApplicationCameraPresent() {
    unsigned count = 0;
    return KoModeSwitch::CountDevice(KoUsbModeAppTransfer, &count, false) == kXpErrSuccess &&
           count >= 1;
}

std::vector<unsigned char> SwitchBlock() {
    std::vector<unsigned char> block(kSwitchBlockLength, 0);
    block[4] = kApplicationTransferMode;
    return block;
}

// A failure of an earlier step is not hidden by a later one that succeeds.
void Keep(XpError& result, XpError step) {
    if (result == kXpErrSuccess) {
        result = step;
    }
}

} // namespace

KoUsbMode KoModeSwitch::ResolveUsbMode(const KoVidPidInfo& info) {
    return info.GetMode() == KoUsbModeAuto ? KoUsbModeMassStorage : info.GetMode();
}

XpError KoModeSwitch::Initialize() {
    gMode = kPathNone;
    if (!gDeviceList) {
        gDeviceList = std::make_unique<KoVidPidInfoList>();
    }
    const XpError result = MassStorage().Initialize();
    if (result != kXpErrSuccess) {
        return result;
    }
    KoMtpAbstraction::Initialize();
    return kXpErrSuccess;
}

XpError KoModeSwitch::Finalize() {
    gMode = kPathNone;
    gDeviceList.reset();
    KoMtpAbstraction::Finalize();
    MassStorage().Finalize();
    return kXpErrSuccess;
}

XpError KoModeSwitch::SetVidPid(const KoVidPidInfoList& list) {
    KoDeviceLog::Log(kInfo, LOGCAT_MODESW, "SetVidPid");
    if (!gDeviceList) {
        return kXpErrNotInitialized;
    }
    *gDeviceList = list;
    return kXpErrSuccess;
}

XpError KoModeSwitch::CountDevice(KoUsbMode mask, unsigned* count, bool update) {
    KoDeviceLog::Log(kInfo, LOGCAT_MODESW, "CountDevice mode = 0x%x", static_cast<unsigned>(mask));
    if (count == nullptr) {
        return kXpErrMissingArgument;
    }
    if (!gDeviceList) {
        return kXpErrNotInitialized;
    }
    std::vector<KoVidPid> mtpList;
    std::vector<KoVidPid> massStorageList;
    std::vector<KoVidPid> applicationList;
    for (const KoVidPidInfo& entry : *gDeviceList) {
        const KoVidPid pair(entry.GetVid(), entry.GetPid());
        switch (ResolveUsbMode(entry)) {
        case KoUsbModeMtp:
            if (Shares(entry.GetMode(), mask & 0x9)) {
                mtpList.push_back(pair);
            }
            break;
        case KoUsbModeMassStorage:
            // An automatic entry (8) needs bit 8 in the mask: 0xB & 0xA = 0xA shares it, while
            // mask 0x2 leaves only 2 and drops the entry, although it resolves to mass storage.
            if (Shares(entry.GetMode(), mask & 0xA)) {
                massStorageList.push_back(pair);
            }
            break;
        case KoUsbModeAppTransfer:
            if (Shares(mask, KoUsbModeAppTransfer)) {
                applicationList.push_back(pair);
            }
            break;
        default:
            break;
        }
    }

    unsigned total = 0;
    XpError result = kXpErrSuccess;
    unsigned applicationCount = 0;
    unsigned mtpCount = 0;
    unsigned massStorageCount = 0;
    if (!applicationList.empty()) {
        XpError step = KoMtpAbstraction::SetVidPid(applicationList);
        if (step == kXpErrSuccess) {
            step = KoMtpAbstraction::GetDeviceCount(&applicationCount, update);
        }
        if (step == kXpErrSuccess) {
            total += applicationCount;
        } else {
            applicationCount = 0;
        }
        Keep(result, step);
    }
    unsigned usbCount = 0;
    if (!mtpList.empty()) {
        // A failure here is not kept in the result. The count falls back to 0, and the comparison
        // with the bus further down decides whether that means a busy camera.
        if (KoMtpAbstraction::SetVidPid(mtpList) == kXpErrSuccess &&
            KoMtpAbstraction::GetDeviceCount(&mtpCount, update) == kXpErrSuccess) {
            total += mtpCount;
        } else {
            mtpCount = 0;
        }
        std::vector<KoVidPid> devices;
        // If the bus cannot be listed, usbCount stays 0, so the busy rule cannot apply, and this
        // error is what the caller sees unless an earlier step failed.
        const XpError step = MassStorage().EnumerateDevice(devices);
        if (step == kXpErrSuccess) {
            usbCount = CountMatching(devices, mtpList);
        }
        Keep(result, step);
        KoDeviceLog::Log(kInfo, LOGCAT_MODESW, "CountByUSB = %d CountByMTP = %d", usbCount,
                         mtpCount);
    }
    if (!massStorageList.empty()) {
        XpError step = MassStorage().SetVidPid(massStorageList);
        if (step == kXpErrSuccess) {
            step = MassStorage().GetDeviceCount(&massStorageCount);
        }
        if (step == kXpErrSuccess) {
            total += massStorageCount;
        } else {
            massStorageCount = 0;
        }
        Keep(result, step);
    }
    // Stored even when a side failed, with 0 for that side. Modes left out of the mask are stored
    // as 0 too, so an updating count with a narrow mask wipes the other counts.
    if (update) {
        gApplicationCount = applicationCount;
        gMtpCount = mtpCount;
        gMassStorageCount = massStorageCount;
    }
    // The bus shows a supported MTP camera that the image-capture side does not offer:
    // another program holds it.
    if (total == 0 && mtpCount < usbCount) {
        KoDeviceLog::Log(kError, LOGCAT_MODESW, "CountDevice: DEVICE_BUSY");
        // Replaces an error kept earlier. The total must be 0: with one mass-storage camera
        // counted, an MTP camera held elsewhere is not reported as busy.
        result = kMtpErrDeviceBusy;
    }
    KoDeviceLog::Log(kInfo, LOGCAT_MODESW, "CountDevice: MTP=%d MSC=%d APP=%d", mtpCount,
                     massStorageCount, applicationCount);
    *count = total;
    return result;
}

XpError KoModeSwitch::OpenDevice(bool update) {
    KoDeviceLog::Log(kInfo, LOGCAT_MODESW, "OpenDevice");
    if (gMode != kPathNone) {
        KoDeviceLog::Log(kError, LOGCAT_MODESW, "OpenDevice: Already Opened");
        return kModeSwitchErrAlreadyOpen;
    }
    if (!gDeviceList) {
        return kXpErrNotInitialized;
    }
    if (update) {
        if (gDeviceList->empty()) {
            KoDeviceLog::Log(kError, LOGCAT_MODESW, "OpenDevice: vidpid empty");
            return kModeSwitchErrOpenFailed;
        }
        // The mask leaves out the application mode, so this count stores gApplicationCount as 0,
        // and the check below can then fail only for lack of MTP and mass-storage cameras. Without
        // update, the counts of the last updating call are used as they are.
        unsigned count = 0;
        const XpError result =
            CountDevice(KoUsbModeMtp | KoUsbModeMassStorage | KoUsbModeAuto, &count, true);
        if (result != kXpErrSuccess) {
            return result;
        }
    }
    XpError result = kXpErrSuccess;
    if (gApplicationCount != 0 || (gMtpCount == 0 && gMassStorageCount == 0)) {
        KoDeviceLog::Log(kError, LOGCAT_MODESW, "OpenDevice: device not found");
        return kModeSwitchErrDeviceNotFound;
    }
    if (gMtpCount != 0) {
        KoDeviceLog::Log(kInfo, LOGCAT_MODESW, "OpenDevice: MTP mode");
        gMode = kPathMtp;
        result = KoMtpAbstraction::OpenDevice();
    } else {
        KoDeviceLog::Log(kInfo, LOGCAT_MODESW, "OpenDevice: MSC mode");
        gMode = kPathMassStorage;
        result = MassStorage().OpenDevice();
    }
    // A failed open must give the path back, or the next OpenDevice would return
    // kModeSwitchErrAlreadyOpen.
    if (result != kXpErrSuccess) {
        gMode = kPathNone;
    }
    return result;
}

XpError KoModeSwitch::CloseDevice() {
    KoDeviceLog::Log(kInfo, LOGCAT_MODESW, "CloseDevice");
    XpError result = kModeSwitchErrCloseFailed;
    if (gMode == kPathMtp) {
        result = KoMtpAbstraction::CloseDevice();
    } else if (gMode == kPathMassStorage) {
        result = MassStorage().CloseDevice();
    }
    // Cleared even when the close failed, so that a new attempt can open again.
    gMode = kPathNone;
    return result;
}

XpError KoModeSwitch::ExecCommand(const ExtCmd& command, ExtRsp* response) {
    if (gMode == kPathMtp) {
        KoMtpAbstraction::MtpRsp answer;
        const XpError result = KoMtpAbstraction::ExecuteMTPCommandSend(
            KoMtpAbstraction::MtpCmd{kSwitchOperation, {command.command}}, &command.data, &answer);
        if (result != kXpErrSuccess) {
            KoDeviceLog::Log(kError, LOGCAT_MODESW, "ExecCommand: ExecuteMTPCommand err = 0x%x",
                             result);
            return result;
        }
        // Written only once the transfer itself succeeded; when it fails, the caller's response
        // keeps its old value.
        if (response != nullptr) {
            response->response = answer.responseCode;
        }
        if (answer.responseCode != kResponseOk) {
            KoDeviceLog::Log(kError, LOGCAT_MODESW,
                             "ExecCommand: ExecuteMTPCommand response = 0x%x", answer.responseCode);
            return kXpErrGeneric;
        }
        return kXpErrSuccess;
    }
    if (gMode == kPathMassStorage) {
        std::vector<std::uint8_t> cdb(kCdbLength, 0);
        cdb[0] = kScsiVendorOperation;
        cdb[1] = static_cast<std::uint8_t>(command.command);
        std::uint32_t sense = 0;
        const XpError result =
            MassStorage().ExecuteScsiCommandSend(cdb, command.data, kScsiTimeoutMs, &sense);
        // Filled before the result is checked, unlike on the MTP path. Only the low 16 bits fit: a
        // sense of 0x52400 is reported as 0x2400, while the full value decides success below.
        if (response != nullptr) {
            response->response = static_cast<std::uint16_t>(sense & 0xFFFF);
        }
        if (result != kXpErrSuccess) {
            KoDeviceLog::Log(kError, LOGCAT_MODESW,
                             "ExecCommand: ExecuteScsiCommandSend err = 0x%x", result);
            return result;
        }
        if (sense != 0) {
            KoDeviceLog::Log(kError, LOGCAT_MODESW,
                             "ExecCommand: ExecuteScsiCommandSend sense = 0x%x", sense);
            return kXpErrGeneric;
        }
        return kXpErrSuccess;
    }
    KoDeviceLog::Log(kError, LOGCAT_MODESW, "ExecCommand: unknown mode");
    return kXpErrGeneric;
}

XpError KoModeSwitch::DoExecSwitch(bool update) {
    XpError result = OpenDevice(update);
    if (result != kXpErrSuccess) {
        KoDeviceLog::Log(kError, LOGCAT_MODESW, "ExecSwitch: OpenDevice failed (0x%x)", result);
        return result;
    }
    if (gMode == kPathMassStorage) {
        // The volumes are unmounted after the open and before the command goes out. On failure the
        // device is closed again, and the distinct error tells ExecSwitch not to wait.
        result = MassStorage().Unmount();
        if (result != kXpErrSuccess) {
            CloseDevice();
            KoDeviceLog::Log(kError, LOGCAT_MODESW, "ExecSwitch: Unmount failed (0x%x)", result);
            return kModeSwitchErrUnmountFailed;
        }
    }
    // Must be a named local that outlives the call, since ExtCmd holds a reference to the data and
    // no copy.
    const std::vector<unsigned char> block = SwitchBlock();
    // Whether the switch worked shows when the camera comes back in application mode.
    result = ExecCommand(ExtCmd{kSwitchCommand, block}, nullptr);
    if (result != kXpErrSuccess) {
        KoDeviceLog::Log(kWarning, LOGCAT_MODESW, "ExecSwitch: ExecCommand failed (0x%x)", result);
    }
    CloseDevice();
    // Returned even when the command failed, so ExecSwitch polls for the camera in either case.
    return kXpErrSuccess;
}

XpError KoModeSwitch::ExecSwitch(bool update) {
    KoDeviceLog::Log(kInfo, LOGCAT_MODESW, "ExecSwitch");
    if (!gDeviceList) {
        return kXpErrNotInitialized;
    }
    if (ApplicationCameraPresent()) {
        return kXpErrSuccess;
    }
    // Stays set across attempts: once a command was tried the camera may have left the bus, so a
    // later attempt whose open fails still waits for it to return.
    bool switched = false;
    for (int attempt = 0;; ++attempt) {
        XpError code = DoExecSwitch(update);
        if (code == kXpErrSuccess) {
            switched = true;
        }
        const bool wait =
            code == kXpErrSuccess || (code != kModeSwitchErrUnmountFailed && switched);
        for (int pass = 0; wait && pass < kWaitPasses; ++pass) {
            unsigned count = 0;
            // Counts first and sleeps after, so a camera found at pass 2 costs two sleeps. The
            // count does not update, which leaves the stored counts for the next attempt's
            // OpenDevice.
            const XpError counted = CountDevice(KoUsbModeAppTransfer, &count, false);
            if (counted == kXpErrSuccess && count >= 1) {
                return kXpErrSuccess;
            }
            if (counted == kXpErrSuccess) {
                KoDeviceLog::Log(kWarning, LOGCAT_MODESW, "waitForSwitchDone failed");
                // No camera yet is a successful count of 0; it becomes an error here so that
                // running out of passes does not return success.
                code = kXpErrGeneric;
            } else {
                code = counted;
            }
            KoDeviceLog::Log(kInfo, LOGCAT_MODESW, "waitForSwitchDone (Retry=%d/%d, Interval=%d)",
                             pass, kWaitPasses, kIntervalMs);
            Sleep(kIntervalMs);
        }
        KoDeviceLog::Log(kError, LOGCAT_MODESW, "ExecSwitch failed err=0x%x retry=%d", code,
                         kAttempts - attempt);
        if (attempt + 1 == kAttempts) {
            return code;
        }
        Sleep(kIntervalMs);
        // Looks again after the pause, since a camera that came back in the meantime must not be
        // put through another switch.
        if (ApplicationCameraPresent()) {
            return kXpErrSuccess;
        }
    }
}

std::uint32_t KoModeSwitch::GetUsbMode() {
    if (gApplicationCount != 0) {
        return KoUsbModeAppTransfer;
    }
    if (gMtpCount != 0) {
        return KoUsbModeMtp;
    }
    return gMassStorageCount != 0 ? KoUsbModeMassStorage : KoUsbModeNone;
}

XpError KoModeSwitch::CheckExclusiveApplications(XpStringT<char>*) {
    return kXpErrSuccess;
}

void KoModeSwitch::SetMassStorageAccess(std::shared_ptr<KoMassStorageAccess> access) {
    gMassStorage = std::move(access);
}

void KoModeSwitch::SetSleeper(Sleeper sleeper) {
    gSleeper = std::move(sleeper);
}
