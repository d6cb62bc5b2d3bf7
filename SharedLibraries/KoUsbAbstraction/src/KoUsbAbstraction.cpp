/*
 * Holds the accepted identifiers and the devices last found in file-level state, and works on the
 * first of those devices. Initialize creates both lists, SetVidPid fills one, and GetDeviceCount
 * scans the registry into the other. OpenDevice then stores a connection in the front record,
 * which ExecuteScsiCommandSend uses and CloseDevice clears. Nothing here locks, so the calls
 * depend on staying on one thread. Close the device before counting again, because a count
 * rebuilds the list that holds the connection.
 */
#include "KoUsbAbstraction.h"

#include "DiskUnmount.h"
#include "IOKitSystem.h"
#include "KoDeviceLog.h"
#include "KoLogger.h"
#include "QUORDeviceType03.h"
#include "ScsiCommandCalls.h"
#include "UsbDeviceScan.h"

#include <algorithm>
#include <memory>

using KoDeviceLog::kError;

namespace {

constexpr std::uint32_t kOpenProvider = kQUOROpenUserClient;
constexpr std::uint32_t kCloseProvider = kQUORCloseUserClient;

std::unique_ptr<std::vector<KoVidPid>> gVidPid;
std::unique_ptr<std::vector<UsbDeviceProperty>> gDevices;
// Applies to each disk separately, so a device with two disks can take up to 60 seconds with this
// default.
std::chrono::milliseconds gUnmountWaitLimit{30000};

bool IsSupportedCdbLength(std::size_t length) {
    return length == 6 || length == 10 || length == 12 || length == 16;
}

// The disk names must match in order as well. Service handles and the connection are left out,
// since a fresh scan brings its own.
bool SameDevice(const UsbDeviceProperty& a, const UsbDeviceProperty& b) {
    return a.vid == b.vid && a.pid == b.pid && a.serial == b.serial && a.bsdNames == b.bsdNames;
}

} // namespace

XpError KoUsbAbstraction::Initialize() {
    IOKitSystem::Current()->LoadExtension(QUORDeviceType03::Personality());
    // A repeated call keeps the existing lists, and with them an open connection.
    if (!gVidPid)
        gVidPid = std::make_unique<std::vector<KoVidPid>>();
    if (!gDevices)
        gDevices = std::make_unique<std::vector<UsbDeviceProperty>>();
    return kXpErrSuccess;
}

XpError KoUsbAbstraction::Finalize() {
    // The connection is stored in the front record, so it has to be closed before the lists go
    // away.
    if (gDevices && !gDevices->empty() && gDevices->front().connection != IO_OBJECT_NULL)
        CloseDevice();
    gVidPid.reset();
    gDevices.reset();
    return kXpErrSuccess;
}

XpError KoUsbAbstraction::SetVidPid(const std::vector<KoVidPid>& vidPid) {
    if (!gVidPid)
        return kXpErrNotInitialized;
    *gVidPid = vidPid;
    return kXpErrSuccess;
}

XpError KoUsbAbstraction::GetDeviceCount(unsigned* count) {
    if (count == nullptr)
        return kUsbErrBadArgument;
    if (!gVidPid || !gDevices)
        return kXpErrNotInitialized;
    *count = static_cast<unsigned>(EnumerateMatchedDevice(*gVidPid, kKextDriverClass, *gDevices));
    return kXpErrSuccess;
}

XpError KoUsbAbstraction::EnumerateDevice(std::vector<KoVidPid>* out) {
    if (out == nullptr)
        return kUsbErrBadArgument;
    EnumerateUsbIdentifiers("IOUSBDevice", *out);
    return kXpErrSuccess;
}

XpError KoUsbAbstraction::OpenDevice() {
    if (!gDevices)
        return kXpErrNotInitialized;
    // A successful count can still be 0, and that ends here as a failed open.
    if (gDevices->empty() || gDevices->front().kextServices.empty())
        return kUsbErrOpenFailed;
    UsbDeviceProperty& first = gDevices->front();
    if (first.connection != IO_OBJECT_NULL)
        return kUsbErrAlreadyOpen;

    // Scanning into a separate list leaves the counted devices as they were if the check fails.
    std::vector<UsbDeviceProperty> scanned;
    EnumerateMatchedDevice({KoVidPid(first.vid, first.pid)}, kKextDriverClass, scanned);
    // Two cameras of one model share VID and PID; the serial number and disk names tell which is
    // the counted one.
    const auto same = std::find_if(scanned.begin(), scanned.end(),
                                   [&](const auto& device) { return SameDevice(device, first); });
    if (same == scanned.end()) {
        KoDeviceLog::Log(kError, LOGCAT_USB, "checkDevice failed (0x%x)", kUsbErrDeviceChanged);
        return kUsbErrDeviceChanged;
    }
    // The counted handles may be stale by now, so the open below uses those of the new scan.
    first.kextServices = same->kextServices;

    // Kept local until both steps have succeeded, so a record with a connection is one whose
    // driver accepted the open.
    io_connect_t connection = IO_OBJECT_NULL;
    kern_return_t result =
        IOServiceOpen(first.kextServices.front().Get(), mach_task_self(), 0, &connection);
    if (result != kIOReturnSuccess) {
        KoDeviceLog::Log(kError, LOGCAT_USB, "IOServiceOpen returned 0x%08x", result);
        return kUsbErrOpenFailed;
    }
    result = IOConnectCallScalarMethod(connection, kOpenProvider, nullptr, 0, nullptr, nullptr);
    if (result != kIOReturnSuccess) {
        KoDeviceLog::Log(kError, LOGCAT_USB, "ClientOpen returned 0x%08x.", result);
        // The service connection exists already at this point and would leak if only the error
        // were returned.
        IOServiceClose(connection);
        return kUsbErrOpenFailed;
    }
    first.connection = connection;
    return kXpErrSuccess;
}

XpError KoUsbAbstraction::CloseDevice() {
    if (!gDevices)
        return kXpErrNotInitialized;
    if (gDevices->empty() || gDevices->front().connection == IO_OBJECT_NULL)
        return kUsbErrCloseFailed;
    UsbDeviceProperty& first = gDevices->front();
    // Undoes the steps of OpenDevice in reverse. A failure here is only logged, because the
    // service connection must be closed in any case.
    kern_return_t result =
        IOConnectCallScalarMethod(first.connection, kCloseProvider, nullptr, 0, nullptr, nullptr);
    if (result != kIOReturnSuccess)
        KoDeviceLog::Log(kError, LOGCAT_USB, "MyCloseUserClient returned 0x%08x.", result);
    result = IOServiceClose(first.connection);
    // Cleared before the result is looked at: even after a failed close the record counts as
    // closed, and the device can be opened again.
    first.connection = IO_OBJECT_NULL;
    if (result != kIOReturnSuccess) {
        KoDeviceLog::Log(kError, LOGCAT_USB, "IOServiceClose returned 0x%08x.", result);
        return kUsbErrCloseFailed;
    }
    return kXpErrSuccess;
}

XpError KoUsbAbstraction::Unmount() {
    if (!gDevices)
        return kXpErrNotInitialized;
    if (gDevices->empty())
        return kUsbErrNoConnection;
    // Needs a found device but no open connection. Disks unmounted before a failure stay
    // unmounted.
    for (const XpStringT<char>& name : gDevices->front().bsdNames) {
        const XpError result =
            UnmountWholeDisk(name.IsEmpty() ? "" : name.GetBuffer(), gUnmountWaitLimit);
        if (result != kXpErrSuccess)
            return result;
    }
    return kXpErrSuccess;
}

XpError KoUsbAbstraction::ExecuteScsiCommandSend(const ScsiCmd& command,
                                                 const std::vector<unsigned char>* data,
                                                 ScsiRsp* response) {
    if (!gDevices)
        return kXpErrNotInitialized;
    if (gDevices->empty() || gDevices->front().connection == IO_OBJECT_NULL)
        return kUsbErrNoConnection;
    // The kernel takes no other length; refused here before anything is staged.
    if (!IsSupportedCdbLength(command.cdb.size()))
        return kUsbErrBadArgument;

    // Zeroed so that the buffer handle stays 0 for a command without data; CallScsiCommand sets it
    // when it stages some.
    DATAS_APP_TO_KERNEL block{};
    // Copies at most 16 bytes, thanks to the length check above.
    std::copy(command.cdb.begin(), command.cdb.end(), block.cdb);
    block.cdbLength = static_cast<std::uint32_t>(command.cdb.size());
    block.direction = kQUORDirectionHostToDevice;
    block.timeout = command.timeoutMs;
    DATAS_KERNEL_TO_APP reply{};
    if (!CallScsiCommand(gDevices->front().connection, block, data, &reply))
        return kXpErrGeneric;
    // Without sense data a failed command would otherwise pass for a success.
    if (reply.result != kIOReturnSuccess && reply.sense == 0)
        return kXpErrGeneric;
    // Success here means the command got an answer, not that the device accepted it. Sense key 5
    // with ASC 0x20 and ASCQ 0 arrives as 0xFF052000 with a return value of 0, so a caller passing
    // null cannot notice it.
    if (response != nullptr)
        response->sense = reply.sense;
    return kXpErrSuccess;
}

XpError KoUsbAbstraction::ExecuteScsiCommand(ScsiCmd*, ScsiRsp*) {
    return kUsbErrNotSupported;
}

XpError KoUsbAbstraction::ExecuteScsiCommandRecv(const ScsiCmd&, std::vector<unsigned char>*,
                                                 ScsiRsp*) {
    return kUsbErrNotSupported;
}

XpError KoUsbAbstraction::CheckExclusiveApplications(XpStringT<char>*) {
    return kXpErrSuccess;
}

void KoUsbAbstraction::SetUnmountWaitLimit(std::chrono::milliseconds limit) {
    gUnmountWaitLimit = limit;
}
