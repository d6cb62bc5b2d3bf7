/*
 * Runs the camera requests on the controller's worker and delivers their outcomes. Each Execute
 * wraps its work in a lambda: plain requests give it to ReportToCallback, waitable ones to
 * RunAndReport, which either reports to the callback or wakes the waiting caller. A synchronous
 * request has to reach complete, by running or through Abandon, or its Wait does not return.
 */
#include "MtpControllerRequest.h"

#include "KoModeSwitch.h"
#include "KoMtpAbstraction.h"
#include "KoMtpController.h"
#include "MtpRequestTypes.h"
#include "MtpWorkerGuard.h"

// The message starts with an empty argument map. The owner is a plain pointer that is not deleted
// here, so it must still exist when the request runs.
MtpControllerRequest::MtpControllerRequest(int type, KoMtpController* owner)
    : KoMessage(type, XpSharedPtr<ArgMap>(new ArgMap())), owner_(owner) {}

MtpControllerRequest::~MtpControllerRequest() = default;

// Nobody can wait for a plain request, so there is nobody to release.
void MtpControllerRequest::Abandon(XpError) {}

template <class Work>
XpError MtpControllerRequest::ReportToCallback(Work&& work) {
    IMtpControllerCallback* callback = owner_ != nullptr ? owner_->Callback() : nullptr;
    if (callback == nullptr) {
        return kXpErrGeneric;
    }
    owner_->AssertOnWorkerThread();
    std::vector<boost::any> args;
    // The work runs outside the guard below: an exception from it leaves Execute and no report is
    // made.
    const XpError result = work(args);
    // The request's outcome stands whatever the report does.
    MtpWorkerGuarded("Report", [&] {
        return callback->OnMtpResult(GetMessageId(), static_cast<int>(result), args);
    });
    return result;
}

MtpCtrlReqWaitable::MtpCtrlReqWaitable(int type, KoMtpController* owner, bool synchronous)
    : MtpControllerRequest(type, owner), synchronous_(synchronous), result_(kXpErrSuccess),
      done_(false) {}

// Only for synchronous requests: an asynchronous one never sets the event, so waiting for it would
// not end.
XpError MtpCtrlReqWaitable::Wait() {
    XpSingleLock wait(&done_);
    return result_;
}

void MtpCtrlReqWaitable::Abandon(XpError code) {
    if (synchronous_) {
        complete(code);
    }
}

// The event is set after the result is written, and the waiter reads it only then.
void MtpCtrlReqWaitable::complete(XpError result) {
    result_ = result;
    done_.SetOk(true);
}

template <class Work>
XpError MtpCtrlReqWaitable::RunAndReport(Work&& work) {
    if (!synchronous_) {
        // The argument list is ignored, so the callback gets the result with no arguments.
        return ReportToCallback([&](std::vector<boost::any>&) { return work(); });
    }
    // Even this early failure must set the event, because a caller may already be waiting.
    if (owner_ == nullptr) {
        complete(kXpErrGeneric);
        return kXpErrGeneric;
    }
    owner_->AssertOnWorkerThread();
    // If work throws, complete is skipped, and then only Abandon can release the waiter.
    const XpError result = work();
    complete(result);
    return result;
}

MtpCtrlReqCountDevice::MtpCtrlReqCountDevice(KoMtpController* owner, KoUsbMode mask)
    : MtpControllerRequest(MTP_REQUEST_COUNT_DEVICE, owner), mask_(mask) {}

XpError MtpCtrlReqCountDevice::Execute() {
    return ReportToCallback([this](std::vector<boost::any>& args) {
        KoVidPidInfoList list;
        owner_->GetVidPid(list);
        // The mode switch gets the current camera list before it counts; if that fails, counting
        // is skipped and this result is reported.
        XpError result = KoModeSwitch::SetVidPid(list);
        unsigned int count = 0;
        if (result == kXpErrSuccess) {
            result = KoModeSwitch::CountDevice(mask_, &count, true);
        }
        if (result == kXpErrSuccess) {
            // Order and exact types matter to the receiver: the mask as KoUsbMode, then the count
            // as unsigned int. boost::any does not convert between number types.
            args = {mask_, count};
        }
        return result;
    });
}

MtpCtrlReqExecSwitch::MtpCtrlReqExecSwitch(KoMtpController* owner)
    : MtpControllerRequest(MTP_REQUEST_EXEC_SWITCH, owner) {}

XpError MtpCtrlReqExecSwitch::Execute() {
    return ReportToCallback(
        [](std::vector<boost::any>&) { return KoModeSwitch::ExecSwitch(false); });
}

MtpCtrlReqCheckExclusiveApplications::MtpCtrlReqCheckExclusiveApplications(KoMtpController* owner)
    : MtpControllerRequest(MTP_REQUEST_CHECK_EXCLUSIVE_APPLICATIONS, owner) {}

XpError MtpCtrlReqCheckExclusiveApplications::Execute() {
    return ReportToCallback([](std::vector<boost::any>& args) {
        XpStringT<char> program;
        const XpError result = KoModeSwitch::CheckExclusiveApplications(&program);
        // The name goes along only with a failure code; a clear result is reported without
        // arguments.
        if (result != kXpErrSuccess) {
            args = {program};
        }
        return result;
    });
}

// Opening gives 105 - 1 = 104 and closing 105 - 0 = 105, so the two type constants must stay
// adjacent.
MtpCtrlReqOpenDevice::MtpCtrlReqOpenDevice(KoMtpController* owner, bool open, bool synchronous)
    : MtpCtrlReqWaitable(MTP_REQUEST_CLOSE_DEVICE - (open ? 1 : 0), owner, synchronous),
      open_(open) {}

XpError MtpCtrlReqOpenDevice::Execute() {
    return RunAndReport([this] { return open_ ? open() : close(); });
}

// Only the cameras listed for their application mode are opened.
XpError MtpCtrlReqOpenDevice::open() {
    KoVidPidInfoList list;
    owner_->GetVidPid(list);
    std::vector<KoVidPid> applicationMode;
    list.SelectVidPidList(KoUsbModeAppTransfer, applicationMode);
    XpError result = KoMtpAbstraction::SetVidPid(applicationMode);
    unsigned int count = 0;
    if (result == kXpErrSuccess) {
        result = KoMtpAbstraction::GetDeviceCount(&count, true);
    }
    // A successful count of zero is turned into an error here, so OpenDevice is not tried without
    // a camera.
    if (result == kXpErrSuccess && count == 0) {
        result = kMtpErrDeviceChanged;
    }
    if (result == kXpErrSuccess) {
        result = KoMtpAbstraction::OpenDevice();
    }
    return result;
}

XpError MtpCtrlReqOpenDevice::close() {
    // Polling stops before the device is closed, and also when none is open; closing a device that
    // is not open counts as success.
    owner_->StopPolling();
    return KoMtpAbstraction::IsOpened() ? KoMtpAbstraction::CloseDevice() : kXpErrSuccess;
}

// The request shares the caller's buffer instead of copying the bytes, so they must not change
// until it has run.
MtpCtrlReqSendMessage::MtpCtrlReqSendMessage(KoMtpController* owner,
                                             const XpSharedPtr<std::vector<unsigned char>>& message,
                                             bool synchronous)
    : MtpCtrlReqWaitable(MTP_REQUEST_SEND_MESSAGE, owner, synchronous), message_(message) {}

XpError MtpCtrlReqSendMessage::Execute() {
    return RunAndReport([this] {
        return message_.get() != nullptr ? owner_->DoSendMessage(*message_) : kXpErrMissingArgument;
    });
}
