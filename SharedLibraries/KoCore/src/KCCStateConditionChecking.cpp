/*
 * Takes a starting download through its checks: fetch the device list, count the cameras, look for
 * conflicting programs, then go to ModeSwitching. Each question to the camera controller takes two
 * states, one that sends the request and one that waits for its Notify event. A step posts the
 * request its successor reacts to before it transits; the event is only queued, so it is handled
 * after the transition and meets the new state. Where the page must act first, a confirmation
 * state is entered and nothing is posted.
 */
#include "KCCStateConditionChecking.h"

#include <string>

#include "KCCStateErrorHandling.h"
#include "KCCStateIdling.h"
#include "KCCStateModeSwitching.h"
#include "KoConfiguration.h"
#include "KoCoreLog.h"
#include "KoCoreResultCodes.h"
#include "KoSingleton.h"

namespace KoCoreControllerState {

using namespace KoCoreControllerEvent;
using CoreError = KoCoreControllerStateMachine::CoreError;
using CoreStatus = KoCoreControllerStateMachine::CoreStatus;
using StepOutcome = KoCoreControllerStateMachine::StepOutcome;

namespace {

// The count covers every mode a supported camera can be in.
const KoUsbMode kAllUsbModes =
    KoUsbModeMtp | KoUsbModeMassStorage | KoUsbModeAppTransfer | KoUsbModeAuto;

} // namespace

// Built on state rather than simple_state because the constructor calls outermost_context, which a
// simple_state cannot use while it is being constructed. The inner states only log in theirs, so
// simple_state is enough for them.
ConditionChecking::ConditionChecking(my_context context) : my_base(context) {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ConditionChecking)");
    // Whether the lock was had is only logged.
    outermost_context().tryToGetDeviceConnectionMutex();
}

boost::statechart::result ConditionChecking::react(const RequestCancel&) {
    // None of the inner states lists RequestCancel, so the event passes outward to this reaction
    // whichever of them is active.
    return CancelToIdling(*this, false);
}

DeviceInfoListRetrieving::DeviceInfoListRetrieving() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ConditionChecking - DeviceInfoListRetrieving)");
}

boost::statechart::result DeviceInfoListRetrieving::react(const RequestDeviceListRetrieve&) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this,
        [&] {
            const std::string url(KoSingleton<KoConfiguration>::GetInstance()
                                      ->GetVidPidInfoListURL()
                                      .GetAnsiString());
            XpSharedPtr<KoCoreControllerStateMachine::Bytes> document(
                new KoCoreControllerStateMachine::Bytes());
            // Stays empty when the download fails as well as when parsing finds nothing, so one
            // test further down turns both into FailedDeviceInfoDl.
            KoVidPidInfoList list;
            if (!machine.GetHttpData(url, document)) {
                KoCoreLog::Core(KoCoreLog::kWarning, "Could not get VID/PID list from URL.");
            } else {
                list = KoVidPidInfoList::AnalyzeVidPidInfo(document);
                if (list.empty()) {
                    KoCoreLog::Core(KoCoreLog::kWarning, "Could not parse VID/PID list.");
                }
            }
            if (list.empty()) {
                return StepOutcome::Fail(CoreError::FailedDeviceInfoDl);
            }
            KoCoreLog::Core(KoCoreLog::kInfo, "Succeeded to get VID/PID list from URL.");
            // Kept in the machine because this state is about to be left; DeviceCountAsking reads
            // it from there for each count.
            machine.SetVidPidInfoList(list);
            post_event(RequestSearchDevice(makeNoArg()));
            return StepOutcome::Proceed();
        },
        [&] { return transit<DeviceCountAsking>(); });
}

DeviceCountAsking::DeviceCountAsking() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ConditionChecking - DeviceCountAsking)");
}

boost::statechart::result DeviceCountAsking::react(const RequestSearchDevice&) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this,
        [&] {
            const XpSharedPtr<IKoMtpController> camera = machine.RequireMtpController();
            // The list goes in before the count is asked for, because the count selects cameras by
            // it.
            camera->SetVidPid(machine.GetVidPidInfoList());
            // The answer arrives later as NotifyDeviceCount. eventForCount drops a successful
            // count whose mask is not 0xF, so narrowing the mask here would leave
            // DeviceCountWaiting without its event.
            camera->CountDevice(kAllUsbModes);
        },
        [&] { return transit<DeviceCountWaiting>(); });
}

DeviceCountWaiting::DeviceCountWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ConditionChecking - DeviceCountWaiting)");
}

boost::statechart::result DeviceCountWaiting::react(const NotifyDeviceCount& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    // Set in the first lambda and read in the second. It stays false for a busy camera, for none
    // and for several, and all three lead to the confirmation state.
    bool oneCamera = false;
    return machine.guardedReaction(
        *this,
        [&] {
            const boost::optional<int> result = Read<ResultArgument>(event);
            if (result && *result != 0) {
                KoCoreLog::Core(KoCoreLog::kError, "NotifyDeviceCount Error : 0x%x",
                                static_cast<unsigned int>(*result));
                // A busy camera is something the page can retry, so it gives a status and a wait;
                // other failure codes end the step with an error.
                if (static_cast<XpError>(*result) != kKoErrDeviceBusy) {
                    return StepOutcome::Fail(CoreError::UsbConnectionError);
                }
                machine.OnCoreNotifyStatus(CoreStatus::DetectDeviceBusy);
                return StepOutcome::Proceed();
            }
            const boost::optional<unsigned int> count = Read<DeviceCountArgument>(event);
            if (!count) {
                return StepOutcome::Fail(CoreError::UnknownError);
            }
            // A count of 1 posts the next request and goes on. A count of 0 reports
            // DetectNoneDevice and a count of 3 DetectMultiDevices; neither posts a request, since
            // the next event must come from the page.
            if (*count == 1) {
                oneCamera = true;
                post_event(RequestCheckExclusives(makeNoArg()));
                return StepOutcome::Proceed();
            }
            machine.OnCoreNotifyStatus(*count == 0 ? CoreStatus::DetectNoneDevice
                                                   : CoreStatus::DetectMultiDevices);
            return StepOutcome::Proceed();
        },
        [&] {
            return oneCamera ? transit<ExclusiveApplicationChecking>()
                             : transit<DeviceConnectConfirmationWaiting>();
        });
}

DeviceConnectConfirmationWaiting::DeviceConnectConfirmationWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo,
                    "state(ConditionChecking - DeviceConnectConfirmationWaiting)");
}

boost::statechart::result
DeviceConnectConfirmationWaiting::react(const NotifyDeviceConnectConfirmed&) {
    // RequestSearchDevice is the event DeviceCountAsking reacts to; entered without it, that state
    // would just wait.
    return outermost_context().passOn<RequestSearchDevice, DeviceCountAsking>(*this);
}

boost::statechart::result
DeviceConnectConfirmationWaiting::react(const RequestRetryForDeviceBusy&) {
    return outermost_context().passOn<RequestSearchDevice, DeviceCountAsking>(*this);
}

ExclusiveApplicationChecking::ExclusiveApplicationChecking() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ConditionChecking - ExclusiveApplicationChecking)");
}

boost::statechart::result ExclusiveApplicationChecking::react(const RequestCheckExclusives&) {
    KoCoreControllerStateMachine& machine = outermost_context();
    return machine.guardedReaction(
        *this, [&] { machine.RequireMtpController()->CheckExclusiveApplications(); },
        [&] { return transit<ExclusiveApplicationCheckWaiting>(); });
}

ExclusiveApplicationCheckWaiting::ExclusiveApplicationCheckWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo,
                    "state(ConditionChecking - ExclusiveApplicationCheckWaiting)");
}

boost::statechart::result
ExclusiveApplicationCheckWaiting::react(const NotifyCheckExclusives& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    // Has to agree with the posting below: RequestSwitchMode is posted just where this stays
    // false, which is also when ModeSwitching is entered.
    bool programFound = false;
    return machine.guardedReaction(
        *this,
        [&] {
            // eventForExclusiveCheck leaves the result out on success, so a missing one is read as
            // 0 and falls through to the last branch.
            const XpError result = static_cast<XpError>(Read<ResultArgument>(event).value_or(0));
            if (result == kKoErrHpxAccessing) {
                // The name may be missing from the event; an absent and an empty one both take the
                // log text for an unknown media ID.
                const std::string media =
                    Read<ExclusiveApplicationArgument>(event).value_or(std::string());
                if (media.empty()) {
                    KoCoreLog::Core(KoCoreLog::kError,
                                    "HPX is accessing the target media. (Unknown Media ID)");
                } else {
                    KoCoreLog::Core(KoCoreLog::kError,
                                    "HPX is accessing the target media. (Media ID='%s')",
                                    media.c_str());
                }
                programFound = true;
                machine.OnCoreNotifyStatus(CoreStatus::DetectHpx);
            } else if (result == kKoErrGvrRunning) {
                KoCoreLog::Core(KoCoreLog::kError, "GVR is running.");
                programFound = true;
                machine.OnCoreNotifyStatus(CoreStatus::DetectGvr);
            } else {
                post_event(RequestSwitchMode(makeNoArg()));
            }
        },
        [&] {
            return programFound ? transit<ExclusiveApplicationConfirmationWaiting>()
                                : transit<ModeSwitching>();
        });
}

ExclusiveApplicationConfirmationWaiting::ExclusiveApplicationConfirmationWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo,
                    "state(ConditionChecking - ExclusiveApplicationConfirmationWaiting)");
}

boost::statechart::result
ExclusiveApplicationConfirmationWaiting::react(const NotifyExclusiveAppConfirmed&) {
    // Repeats the check alone, without counting cameras again; if a program is still found, the
    // machine comes back to this state.
    return outermost_context().passOn<RequestCheckExclusives, ExclusiveApplicationChecking>(*this);
}

} // namespace KoCoreControllerState
