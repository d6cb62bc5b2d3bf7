/*
 * Turns DiskArbitration's callback-based unmount into a blocking call. The session is scheduled on
 * the calling thread's run loop, the request is issued, and the loop runs until the callback has
 * stored an outcome or the limit passes.
 */
#include "DiskUnmount.h"

#include "DiskArbitration.h"
#include "KoDeviceLog.h"
#include "KoLogger.h"
#include "KoUsbResultCodes.h"

#include <optional>

namespace {

// A disk that was not mounted counts as success, so unmounting twice does no harm to the result.
XpError UnmountOutcome(DAReturn status) {
    switch (status) {
    case kDAReturnSuccess:
    case kDAReturnNotMounted:
        return kXpErrSuccess;
    case kDAReturnBadArgument:
        return kUsbErrBadArgument;
    default:
        return kUsbErrUnmountRefused;
    }
}

} // namespace

XpError UnmountWholeDisk(const std::string& bsdName, std::chrono::milliseconds limit) {
    const DASessionRef session = DASessionCreate();
    if (session == nullptr)
        return kUsbErrUnmountRefused;
    const DADiskRef disk = DADiskCreateFromBSDName(session, bsdName.c_str());
    if (disk == nullptr)
        return kUsbErrBadArgument;
    const auto runLoop = RunLoop::ThreadRunLoop::CurrentShared();
    // Scheduling comes before the request because the answer is delivered through this run loop.
    DASessionScheduleWithRunLoop(session, runLoop);
    // The callback runs on this thread, inside the wait below, or not at all once the
    // session is unscheduled.
    std::optional<XpError> outcome;
    DADiskUnmount(disk, kDADiskUnmountOptionWhole,
                  [&outcome](const DADiskRef&, const DADissenter* dissenter) {
                      outcome = UnmountOutcome(DADissenterGetStatus(dissenter));
                  });
    runLoop->RunFor(limit, [&outcome] { return outcome.has_value(); });
    // Must happen before returning on either path: the callback refers to the local `outcome`.
    DASessionUnscheduleFromRunLoop(session, runLoop);
    if (!outcome.has_value()) {
        KoDeviceLog::Log(KoDeviceLog::kError, LOGCAT_USB, "Unmount: no answer for %s",
                         bsdName.c_str());
        return kUsbErrUnmountRefused;
    }
    return *outcome;
}
