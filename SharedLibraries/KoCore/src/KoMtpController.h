#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "IKoMtpController.h"
#include "IMtpControllerCallback.h"
#include "KoMtpAbstraction.h"
#include "KoVidPid.h"
#include "KoWorkThread.h"
#include "XpSharedPtr.h"
#include "XpThread.h"

class MtpControllerRequest;
class MtpCtrlReqWaitable;

// The only road to the camera. Requests from any thread wait in one bounded queue and run
// one at a time on the controller's worker, which alone calls the device access layer (that
// layer has no locks of its own). From the first successful send on, the worker also polls
// the camera for the IDCP messages it wants to deliver. Outcomes, messages and polling
// failures go to the callback on the worker.
class KoMtpController : public KoWorkThread, public IKoMtpController {
public:
    // At most this many requests wait at once.
    static constexpr std::size_t kMaxWaitingRequests = 1001;

    // Not started; the callback is not owned and may be null.
    explicit KoMtpController(IMtpControllerCallback* callback);
    // Stops the worker; requests still queued are discarded, a waiting caller getting 0x8002.
    ~KoMtpController() override;

    bool Start() override;
    // Requests queued behind the stop never run: each synchronous caller still waiting is
    // answered 0x8002, and later posts are refused with it.
    XpError RequestStopAndWaitUntilDone() override;

    XpError SetVidPid(const KoVidPidInfoList& list) override;
    void GetVidPid(KoVidPidInfoList& list) const;

    XpError CountDevice(KoUsbMode mask) override;
    XpError ExecSwitch() override;
    XpError CheckExclusiveApplications() override;
    XpError OpenDevice() override;
    XpError CloseDevice() override;
    XpError SendMessage(XpSharedPtr<std::vector<unsigned char>> message) override;

    XpError OpenDevice_sync() override;
    XpError CloseDevice_sync() override;
    XpError SendMessage_sync(XpSharedPtr<std::vector<unsigned char>> message) override;

    // 0, or 0x8008 (logged) when the queue is full, or 0x8002 once stopping.
    XpError PostMessage(const XpSharedPtr<MtpControllerRequest>& request);

    // What the requests do on the worker.
    IMtpControllerCallback* Callback() const { return callback_; }
    // One IDCP message out as one PTP object: its ObjectInfo, then the message itself.
    XpError DoSendMessage(const std::vector<unsigned char>& message);
    // The camera's waiting message into `message`; 0xC409 when none waits.
    XpError DoGetMessage(std::vector<unsigned char>& message);
    // A close ends polling until the next successful send.
    void StopPolling();
    // Debug and sanitizer builds stop at camera access from any thread but the worker.
    void AssertOnWorkerThread() const;

    // The camera's PTP response as a result code; an unknown one is logged and is 0xC401.
    XpError ConvertToXpError(const KoMtpAbstraction::MtpRsp& response) const;

protected:
    XpError threadMain() override;
    void uninitialize() override;

private:
    using Clock = std::chrono::steady_clock;

    // Waits for the next request until the next poll is due (without limit while polling
    // is off) or the stop; empty when none came.
    XpSharedPtr<MtpControllerRequest> nextRequest();
    void runRequest(const XpSharedPtr<MtpControllerRequest>& request);
    void pollWhenDue();
    // One poll: a message fetched goes to the callback, whose answer is the poll's.
    XpError ExecPolling();
    void discardQueued();
    // A synchronous request: the post's refusal, or the request's result once it has run.
    XpError postAndWait(const XpSharedPtr<MtpCtrlReqWaitable>& request);

    IMtpControllerCallback* const callback_;

    mutable XpCriticalSection listLock_;
    KoVidPidInfoList deviceList_;

    std::mutex queueMutex_;
    std::condition_variable queueSignal_;
    std::deque<XpSharedPtr<MtpControllerRequest>> queue_;
    bool stopping_ = false; // guarded by queueMutex_

    // The worker's own.
    bool polling_ = false;
    Clock::time_point nextPoll_;
    std::chrono::milliseconds pollingInterval_;
    std::chrono::milliseconds pollingTimeout_;
    std::atomic<std::thread::id> workerThread_;
};
