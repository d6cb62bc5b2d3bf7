/*
 * Runs camera work on one worker thread fed by a bounded queue. The public methods wrap each job
 * in a request and post it; the _sync forms also wait for its answer. threadMain repeats taking a
 * request, running it and polling: a successful send switches polling on, and pollWhenDue then
 * fetches the camera's messages for the callback until a real failure or StopPolling ends it.
 * queueMutex_ guards the queue and the stop flag, and stopping answers whatever is still queued.
 */
#include "KoMtpController.h"

#include "KoConfiguration.h"
#include "KoCoreLog.h"
#include "KoMessageLoop.h"
#include "KoModeSwitch.h"
#include "KoSingleton.h"
#include "KoThreadCheck.h"
#include "MtpControllerRequest.h"
#include "MtpRequestTypes.h"
#include "MtpResponseCodes.h"
#include "MtpWorkerGuard.h"

namespace {

// Gives the camera time to take a message in before it is asked for its answer.
constexpr std::chrono::milliseconds kPauseAfterSend(10);

} // namespace

KoMtpController::KoMtpController(IMtpControllerCallback* callback)
    : callback_(callback), pollingInterval_(0), pollingTimeout_(0),
      workerThread_(std::thread::id()) {}

KoMtpController::~KoMtpController() {
    RequestStopAndWaitUntilDone();
}

bool KoMtpController::Start() {
    return KoWorkThread::Start();
}

XpError KoMtpController::RequestStopAndWaitUntilDone() {
    {
        // Set under the queue lock, so that nextRequest cannot check the flag, miss the change and
        // then sleep through the notification. From here on PostMessage refuses new requests, so
        // the later discardQueued finds the last of them.
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopping_ = true;
    }
    queueSignal_.notify_all();
    const XpError result = KoWorkThread::RequestStopAndWaitUntilDone();
    // Nothing is queued any more; whatever waited, also on a worker that never ran, is
    // answered instead of left waiting for ever.
    discardQueued();
    return result;
}

XpError KoMtpController::SetVidPid(const KoVidPidInfoList& list) {
    XpSingleLock lock(&listLock_);
    deviceList_ = list;
    return kXpErrSuccess;
}

void KoMtpController::GetVidPid(KoVidPidInfoList& list) const {
    XpSingleLock lock(&listLock_);
    list = deviceList_;
}

XpError KoMtpController::CountDevice(KoUsbMode mask) {
    return PostMessage(XpSharedPtr<MtpControllerRequest>(new MtpCtrlReqCountDevice(this, mask)));
}

XpError KoMtpController::ExecSwitch() {
    return PostMessage(XpSharedPtr<MtpControllerRequest>(new MtpCtrlReqExecSwitch(this)));
}

XpError KoMtpController::CheckExclusiveApplications() {
    return PostMessage(
        XpSharedPtr<MtpControllerRequest>(new MtpCtrlReqCheckExclusiveApplications(this)));
}

// The first flag chooses opening or closing, the second whether a caller waits for the answer.
XpError KoMtpController::OpenDevice() {
    return PostMessage(
        XpSharedPtr<MtpControllerRequest>(new MtpCtrlReqOpenDevice(this, true, false)));
}

XpError KoMtpController::CloseDevice() {
    return PostMessage(
        XpSharedPtr<MtpControllerRequest>(new MtpCtrlReqOpenDevice(this, false, false)));
}

XpError KoMtpController::SendMessage(XpSharedPtr<std::vector<unsigned char>> message) {
    return PostMessage(
        XpSharedPtr<MtpControllerRequest>(new MtpCtrlReqSendMessage(this, message, false)));
}

XpError KoMtpController::OpenDevice_sync() {
    return postAndWait(XpSharedPtr<MtpCtrlReqWaitable>(new MtpCtrlReqOpenDevice(this, true, true)));
}

XpError KoMtpController::CloseDevice_sync() {
    return postAndWait(
        XpSharedPtr<MtpCtrlReqWaitable>(new MtpCtrlReqOpenDevice(this, false, true)));
}

XpError KoMtpController::SendMessage_sync(XpSharedPtr<std::vector<unsigned char>> message) {
    return postAndWait(
        XpSharedPtr<MtpCtrlReqWaitable>(new MtpCtrlReqSendMessage(this, message, true)));
}

// Waits only for a request that was accepted, since a refused one is never answered. Must not be
// called on the worker thread, which would then wait for a request that only it can run.
XpError KoMtpController::postAndWait(const XpSharedPtr<MtpCtrlReqWaitable>& request) {
    const XpError posted = PostMessage(request);
    return posted != kXpErrSuccess ? posted : request->Wait();
}

XpError KoMtpController::PostMessage(const XpSharedPtr<MtpControllerRequest>& request) {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (stopping_) {
            return kXpErrStopped;
        }
        if (queue_.size() >= kMaxWaitingRequests) {
            KoCoreLog::Core(KoCoreLog::kError, "MTP: Max request count over");
            return kXpErrQueueFull;
        }
        queue_.push_back(request);
    }
    queueSignal_.notify_one();
    return kXpErrSuccess;
}

// A wait already under way in nextRequest still runs to its deadline; pollWhenDue then sees the
// flag and does nothing. The next successful send switches polling on again.
void KoMtpController::StopPolling() {
    polling_ = false;
}

void KoMtpController::AssertOnWorkerThread() const {
    KoCheckOwnThread(workerThread_.load() == std::this_thread::get_id(), "KoMtpController");
}

XpError KoMtpController::threadMain() {
    workerThread_ = std::this_thread::get_id();
    std::uint32_t interval = 0;
    std::uint32_t timeout = 0;
    KoSingleton<KoConfiguration>::GetInstance()->GetMtpPollingParam(interval, timeout);
    pollingInterval_ = std::chrono::milliseconds(interval);
    pollingTimeout_ = std::chrono::milliseconds(timeout);
    KoModeSwitch::Initialize();
    polling_ = false;

    KoMessageLoop::Run(
        stopEvent_, [this] { return XpSharedPtr<KoMessage>(nextRequest()); },
        [this](const XpSharedPtr<KoMessage>& message) {
            runRequest(
                XpSharedPtr<MtpControllerRequest>(message, XpSharedPtrDetail::tagDynamicCast()));
        },
        [this] { pollWhenDue(); });

    // Runs after the loop on the same thread, so the device is closed even if no request closed
    // it.
    KoMtpController::uninitialize();
    workerThread_ = std::thread::id();
    return kXpErrSuccess;
}

void KoMtpController::uninitialize() {
    KoMtpAbstraction::CloseDevice();
    KoModeSwitch::Finalize();
}

// Polling deadlines are on the steady clock: a jump of the calendar neither stalls nor
// rushes them.
XpSharedPtr<MtpControllerRequest> KoMtpController::nextRequest() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    const auto ready = [this] { return stopping_ || !queue_.empty(); };
    // While polling, the wait ends at nextPoll_ at the latest and gives an empty pointer, which
    // leaves the loop free to call pollWhenDue; otherwise the worker sleeps until a request or a
    // stop.
    if (polling_) {
        queueSignal_.wait_until(lock, nextPoll_, ready);
    } else {
        queueSignal_.wait(lock, ready);
    }
    // What waits behind a stop is abandoned, not run.
    if (stopping_ || queue_.empty()) {
        return XpSharedPtr<MtpControllerRequest>();
    }
    XpSharedPtr<MtpControllerRequest> request = queue_.front();
    queue_.pop_front();
    return request;
}

void KoMtpController::runRequest(const XpSharedPtr<MtpControllerRequest>& request) {
    if (request.get() == nullptr) {
        return;
    }
    // Cleared only when Execute returned, because the error code alone does not tell a thrown
    // exception from a failure that Execute reported itself.
    bool threw = true;
    const XpError result = MtpWorkerGuarded("Request", [&] {
        const XpError executed = request->Execute();
        threw = false;
        return executed;
    });
    if (threw) {
        // A caller waiting for it is answered all the same.
        request->Abandon(result);
    }
    if (result == kXpErrSuccess && request->GetMessageId() == MTP_REQUEST_SEND_MESSAGE) {
        // Counted from before the pause: with a timeout of 100 ms, the 10 ms sleep leaves about 90
        // ms until the first poll.
        nextPoll_ = Clock::now() + pollingTimeout_;
        polling_ = true;
        std::this_thread::sleep_for(kPauseAfterSend);
    }
}

void KoMtpController::pollWhenDue() {
    if (!polling_ || Clock::now() < nextPoll_) {
        return;
    }
    const XpError result = MtpWorkerGuarded("Polling", [this] { return ExecPolling(); });
    if (result == kXpErrSuccess) {
        nextPoll_ = Clock::now() + pollingInterval_;
        return;
    }
    // A missing message keeps polling on, with the next try one timeout later. Other failures,
    // including one returned by OnMtpMessage, are reported and end polling until the next
    // successful send.
    nextPoll_ = Clock::now() + pollingTimeout_;
    if (result == kMtpRspErrNoMessage) {
        return;
    }
    KoCoreLog::Mtp(KoCoreLog::kError, "Polling failed err=0x%x", result);
    if (callback_ != nullptr) {
        callback_->OnMtpError(static_cast<int>(result));
    }
    polling_ = false;
}

XpError KoMtpController::ExecPolling() {
    if (callback_ == nullptr) {
        return kXpErrGeneric;
    }
    AssertOnWorkerThread();
    XpSharedPtr<std::vector<unsigned char>> message(new std::vector<unsigned char>());
    const XpError fetched = DoGetMessage(*message);
    if (fetched != kXpErrSuccess) {
        return fetched;
    }
    // An empty message counts as success, so the next poll follows after the interval, not the
    // timeout.
    if (message->empty()) {
        return kXpErrSuccess;
    }
    return callback_->OnMtpMessage(message);
}

void KoMtpController::discardQueued() {
    std::deque<XpSharedPtr<MtpControllerRequest>> discarded;
    {
        // Swapped out under the lock and answered outside it, so Abandon does not run here while
        // queueMutex_ is held.
        std::lock_guard<std::mutex> lock(queueMutex_);
        discarded.swap(queue_);
    }
    for (const XpSharedPtr<MtpControllerRequest>& request : discarded) {
        request->Abandon(kXpErrStopped);
    }
}
