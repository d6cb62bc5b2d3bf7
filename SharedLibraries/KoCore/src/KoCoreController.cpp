/*
 * Queues requests, camera messages and connection reports, and handles them one at a time on a
 * worker thread that drives the state machine. Create queues the boot request before it starts
 * that worker. threadMain makes the machine, takes messages off the queue until stopEvent_ ends
 * the loop, and deletes the machine last. handleMessage runs a request directly and gives an event
 * to the machine, replacing one that has terminated or thrown. Success from an operation that only
 * posts therefore means queued, not carried out.
 */
#include "KoCoreController.h"

#include <utility>

#include "CameraReportEvents.h"
#include "KCCStateBooting.h"
#include "KoCoreControllerRequest.h"
#include "KoCoreControllerStateMachine.h"
#include "KoCoreEnvironment.h"
#include "KoCoreLog.h"
#include "KoCoreResultCodes.h"
#include "KoMtpControllerFactory.h"

using namespace KoCoreControllerEvent;

IKoCoreController* IKoCoreController::CreateInstance(IKoCoreControllerCallback* callback) {
    return KoCoreController::Create(callback, KoMtpControllerFactory::Instance());
}

void IKoCoreController::DeleteInstance(IKoCoreController* controller) {
    KoCoreLog::Core(KoCoreLog::kInfo, "Enter DeleteInstance");
    if (controller != nullptr) {
        if (KoCoreController* core = dynamic_cast<KoCoreController*>(controller)) {
            core->RequestStopAndWaitUntilDone();
        }
        delete controller;
    }
    KoCoreLog::Core(KoCoreLog::kInfo, "Leave DeleteInstance");
}

KoCoreController* KoCoreController::Create(IKoCoreControllerCallback* callback,
                                           IKoMtpControllerFactory& mtpFactory) {
    KoCoreController* controller = new KoCoreController(callback, mtpFactory);
    controller->postEvent<RequestBoot>(makeNoArg());
    // Without a worker nothing would ever answer the two blocking operations: they are
    // told that the controller stopped instead.
    if (!controller->Start()) {
        controller->RequestStopAndWaitUntilDone();
    }
    return controller;
}

KoCoreController::KoCoreController(IKoCoreControllerCallback* callback,
                                   IKoMtpControllerFactory& mtpFactory)
    : callback_(callback), mtpFactory_(mtpFactory), workerThread_(std::thread::id()) {}

KoCoreController::~KoCoreController() {
    RequestStopAndWaitUntilDone();
    // Finds nothing when threadMain has already ended the machine. It has to follow the join, or
    // two threads could end the same machine.
    endMachine();
}

XpError KoCoreController::CheckOtherInstance(bool* otherInstance) {
    KoCoreLog::Core(KoCoreLog::kInfo, "CheckOtherInstance");
    if (otherInstance == nullptr) {
        return kXpErrMissingArgument;
    }
    if (onWorkerThread()) {
        KoCoreLog::Core(KoCoreLog::kError, "CheckOtherInstance called on the worker thread");
        return kXpErrThreadJoinSelf;
    }
    // Shared between the queue and this call: when stopEvent_ ends the wait early, the message may
    // still be queued, so neither side alone may own it.
    XpSharedPtr<KoCoreControllerRequestCheckOtherInstance> request(
        new KoCoreControllerRequestCheckOtherInstance());
    PostMessage(request);
    return request->WaitForDone(*otherInstance, &stopEvent_);
}

XpError KoCoreController::RequestCancel() {
    KoCoreLog::Core(KoCoreLog::kInfo, "Cancel Requested");
    // The namespace is needed because inside this class the plain name means the method;
    // RequestRetryForDeviceBusy has the same clash.
    postEvent<KoCoreControllerEvent::RequestCancel>(makeNoArg());
    return kXpErrSuccess;
}

XpError KoCoreController::RequestDownload(const std::string& url) {
    KoCoreLog::Core(KoCoreLog::kInfo, "Download Requested");
    bool otherInstance = false;
    // Any failure of the check comes back as kXpErrGeneric: a call on the worker thread, for
    // instance, gets kXpErrThreadJoinSelf from the check but kXpErrGeneric from here. The URL is
    // posted only after the worker has answered that this is the primary instance.
    if (CheckOtherInstance(&otherInstance) != kXpErrSuccess) {
        KoCoreLog::Core(KoCoreLog::kError, "CheckOtherInstance failed");
        return kXpErrGeneric;
    }
    if (otherInstance) {
        KoCoreLog::Core(KoCoreLog::kError, "not primary instance");
        return kKoErrOtherInstance;
    }
    postEvent<RequestStartDownloadingWithURL>(makeAnArg<UrlArgument>(url));
    return kXpErrSuccess;
}

XpError KoCoreController::RequestRetryForDeviceBusy() {
    KoCoreLog::Core(KoCoreLog::kInfo, "Requested Retry For Device Busy Notified");
    postEvent<KoCoreControllerEvent::RequestRetryForDeviceBusy>(makeNoArg());
    return kXpErrSuccess;
}

XpError KoCoreController::ConfirmedDeviceConnection() {
    KoCoreLog::Core(KoCoreLog::kInfo, "Confirmed Device Connection Notified");
    postEvent<NotifyDeviceConnectConfirmed>(makeNoArg());
    return kXpErrSuccess;
}

XpError KoCoreController::ConfirmedExclusiveApplications() {
    KoCoreLog::Core(KoCoreLog::kInfo, "Confirmed Exclusive Application Notified");
    postEvent<NotifyExclusiveAppConfirmed>(makeNoArg());
    return kXpErrSuccess;
}

XpError KoCoreController::GetEnvironmentInformation(CoreEnvironmentInformation& info) {
    return GatherEnvironmentInformation(SystemEnvironmentSources(mtpFactory_), info);
}

XpError KoCoreController::OnMtpMessage(XpSharedPtr<std::vector<unsigned char>> message) {
    // The machine and its analyser outlive every camera thread (the machine stops it).
    const XpSharedPtr<IdcpAnalyzer> analyzer =
        stateMachine_ ? stateMachine_->GetIdcpAnalyzer() : XpSharedPtr<IdcpAnalyzer>();
    if (analyzer.get() == nullptr) {
        return kXpErrNotInitialized;
    }
    XpSharedPtr<IIdcpCommand> command;
    // Analysed on the calling camera thread, so the queue carries a finished command rather than
    // raw bytes. A failure goes back to the caller and posts nothing, while a command that maps to
    // no event is dropped with success.
    const XpError analyzed = analyzer->GetIdcpCommand(command, message);
    if (analyzed != kXpErrSuccess) {
        KoCoreLog::Core(KoCoreLog::kError, "IDCP Analyze Failed For Data From MTP (%d)",
                        static_cast<int>(analyzed));
        return analyzed;
    }
    const XpSharedPtr<KoMessage> event = EventForIdcpCommand(command);
    if (event.get() != nullptr) {
        PostMessage(event);
    }
    return kXpErrSuccess;
}

XpError KoCoreController::OnMtpResult(int requestType, int result,
                                      const std::vector<boost::any>& args) {
    const XpSharedPtr<KoMessage> event = EventForMtpResult(requestType, result, args);
    if (event.get() != nullptr) {
        PostMessage(event);
    }
    return kXpErrSuccess;
}

XpError KoCoreController::OnMtpError(int code) {
    postEvent<NotifyMtpError>(makeAnArg<ResultArgument>(code));
    return kXpErrSuccess;
}

namespace {

// Both values travel under fixed keys: OnTcpError(7, 5) yields key 4 holding 7 as unsigned int and
// key 2 holding 5 as int. An error code shares the key of a result, so only the event's type tells
// them apart.
ArgumentMapPtr connectionArguments(unsigned int id, int result) {
    ArgumentMapPtr arguments(new ArgumentMap());
    Write<ConnectionIdArgument>(*arguments, id);
    Write<ResultArgument>(*arguments, result);
    return arguments;
}

} // namespace

XpError KoCoreController::OnTcpResultConnect(unsigned int id, int result) {
    postEvent<NotifyNetworkConnected>(connectionArguments(id, result));
    return kXpErrSuccess;
}

XpError KoCoreController::OnTcpResultDisconnect(unsigned int id, int result) {
    postEvent<NotifyNetworkDisconnected>(connectionArguments(id, result));
    return kXpErrSuccess;
}

XpError KoCoreController::OnTcpResultSendData(unsigned int id, int result) {
    postEvent<NotifyNetworkSendDataResult>(connectionArguments(id, result));
    return kXpErrSuccess;
}

// The connection's thread waits here until the camera thread has sent the data on: the
// only back-pressure towards the network peer.
XpError KoCoreController::OnTcpRecvData(unsigned int id,
                                        XpSharedPtr<std::vector<unsigned char>> data) {
    if (data.get() == nullptr) {
        return kXpErrMissingArgument;
    }
    // The machine outlives every connection thread (it stops them before it goes).
    if (!stateMachine_) {
        return kXpErrNotInitialized;
    }
    // The move lets the bytes be taken out of the shared vector, so the caller must not rely on
    // its content afterwards.
    const XpError sent = stateMachine_->SendNetworkData(id, std::move(*data));
    if (sent != kXpErrSuccess) {
        // Reported as a camera transport failure, because sending towards the camera failed and
        // not the network connection; the connection's thread itself gets success.
        OnMtpError(static_cast<int>(sent));
    }
    return kXpErrSuccess;
}

XpError KoCoreController::OnTcpError(unsigned int id, int code) {
    postEvent<NotifyNetworkError>(connectionArguments(id, code));
    return kXpErrSuccess;
}

void KoCoreController::PostMessage(const XpSharedPtr<KoMessage>& message) {
    PostAndSignal(message, messageEvent_);
}

XpSharedPtr<KoMessage> KoCoreController::PopMessage() {
    return PopAndSignal(messageEvent_);
}

// Uses the device access lock as the test: when tryToGetDeviceAccessLock returns true, the answer
// is false, no other instance. Without a machine *otherInstance keeps its old value, so the result
// has to be looked at first.
XpError KoCoreController::HandleCheckOtherInstance(bool* otherInstance) {
    KoCoreLog::Core(KoCoreLog::kInfo, "HandleCheckOtherInstance");
    if (!stateMachine_) {
        return kXpErrGeneric;
    }
    *otherInstance = !stateMachine_->tryToGetDeviceAccessLock();
    return kXpErrSuccess;
}

IKoCoreControllerCallback* KoCoreController::GetCallback() const {
    return callback_;
}

IMtpControllerCallback& KoCoreController::GetMtpControllerCallback() {
    return *this;
}

ITCPCallback& KoCoreController::GetTcpCallback() {
    return *this;
}

IKoMtpControllerFactory& KoCoreController::GetMtpControllerFactory() {
    return mtpFactory_;
}

bool KoCoreController::TryLockGlobalMutex() {
    return true;
}

void KoCoreController::UnlockGlobalMutex() {}

XpError KoCoreController::threadMain() {
    // Set before the machine exists, so that a call made back during its first entry actions is
    // already recognised as coming from the worker.
    workerThread_ = std::this_thread::get_id();
    startMachine();
    messageEvent_.Run(
        stopEvent_, [this] { return PopMessage(); },
        [this](const XpSharedPtr<KoMessage>& message) { handleMessage(message); });
    uninitialize();
    // Cleared after uninitialize, so that blocking calls made from exit actions are still refused.
    // The default id equals that of no running thread.
    workerThread_ = std::thread::id();
    return kXpErrSuccess;
}

void KoCoreController::uninitialize() {
    endMachine();
}

bool KoCoreController::onWorkerThread() const {
    return workerThread_.load() == std::this_thread::get_id();
}

// Event must be constructible from an argument map and derive from KoMessage; to get past
// handleMessage it must be a statechart event as well. EventBase gives all of this.
template <class Event>
void KoCoreController::postEvent(const ArgumentMapPtr& arguments) {
    PostMessage(XpSharedPtr<KoMessage>(new Event(arguments)));
}

// An exception that escapes the machine has terminated it (the states end their own
// failures through ErrorHandling, so this is a failure of the machinery itself or of the
// owner's callback); the host must not lose its controller to it.
void KoCoreController::handleMessage(const XpSharedPtr<KoMessage>& message) {
    try {
        if (message->GetMessageId() == KoCoreControllerRequest::REQUEST_MESSAGE_ID) {
            if (KoCoreControllerRequest* request =
                    dynamic_cast<KoCoreControllerRequest*>(message.get())) {
                request->Execute(this);
            }
            return;
        }
        // A cast across the two bases of EventBase, KoMessage and the statechart event; a message
        // that is not an event is dropped.
        const boost::statechart::event_base* event =
            dynamic_cast<const boost::statechart::event_base*>(message.get());
        if (event == nullptr) {
            return;
        }
        // restartMachine boots the new machine before it returns, so this event is processed after
        // that boot request, not instead of it.
        if (!stateMachine_ || stateMachine_->terminated()) {
            restartMachine();
        }
        // Still null when the new machine's constructor threw; the event is then lost, and the
        // next one tries again.
        if (stateMachine_) {
            stateMachine_->process_event(*event);
        }
    } catch (const std::exception& failure) {
        KoCoreLog::Core(KoCoreLog::kError, "State machine failed (%s); starting it again",
                        failure.what());
        restartMachine();
    } catch (...) {
        KoCoreLog::Core(KoCoreLog::kError, "State machine failed; starting it again");
        restartMachine();
    }
}

void KoCoreController::startMachine() {
    // Needs stateMachine_ to be empty: replacing a live machine here would delete it without the
    // terminate step of endMachine. threadMain starts with none, and restartMachine ends the old
    // one first.
    stateMachine_.reset(new KoCoreControllerStateMachine(*this));
    try {
        // An exception out of initiate leaves a terminated machine behind, which handleMessage
        // replaces at the next event.
        stateMachine_->initiate();
    } catch (const std::exception& failure) {
        KoCoreLog::Core(KoCoreLog::kError, "State machine did not start (%s)", failure.what());
    }
}

// A fresh machine, booted at once: the boot request the queue held went to the old one.
// The old machine gives the device connection lock back first, since this process goes on.
void KoCoreController::restartMachine() {
    try {
        if (stateMachine_) {
            stateMachine_->releaseDeviceConnectionMutex();
        }
        endMachine();
        startMachine();
        // Processed directly, not posted: a posted boot would line up behind messages already
        // waiting, and the new machine would get those first.
        stateMachine_->process_event(RequestBoot(makeNoArg()));
    } catch (const std::exception& failure) {
        KoCoreLog::Core(KoCoreLog::kError, "State machine did not start (%s)", failure.what());
    }
}

// Terminated before it is deleted, so that exit actions still find the machine whole. The
// pointer is cleared only after the camera thread, which reads it, has ended.
void KoCoreController::endMachine() {
    if (!stateMachine_) {
        return;
    }
    stateMachine_->terminate();
    // A plain reset() would clear the pointer before running the destructor. Deleting by hand
    // keeps it readable during destruction, and release() then only forgets the address, so
    // nothing is deleted twice.
    delete stateMachine_.get();
    stateMachine_.release();
}
