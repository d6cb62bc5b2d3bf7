/*
 * Carries out what the states of the download sequence ask for: reporting to the controller's
 * owner, taking the locks shared with other processes, and turning commands into bytes for the
 * camera. tryToGetDeviceAccessLock creates the camera request controller and
 * releaseDeviceAccessLock ends it; between them SendCommand, SendBye and SendNetworkData write
 * through the analyser and queue on that controller. SetIdcpCommandFactory must have supplied
 * creator and analyser before anything can be sent. A failing state's error travels as a posted
 * event through postErrorHandle.
 */
#include "KoCoreControllerStateMachine.h"

#include <stdexcept>
#include <utility>

#include "KCCStateBooting.h"
#include "KCCStateErrorHandling.h"
#include "KCCStateIDCPSequenceProcessing.h"
#include "KoConfiguration.h"
#include "KoCoreController.h"
#include "KoCoreLog.h"
#include "KoCoreResultCodes.h"
#include "KoSingleton.h"
#include "KoThreadCheck.h"
#include "TcptCommandCreator.h"
#include "XpFileOperation.h"
#include "XpMutex.h"

using namespace KoCoreControllerEvent;

KoCoreControllerStateMachine::KoCoreControllerStateMachine(KoCoreController& controller)
    : controller_(controller), machineThread_(std::this_thread::get_id()) {}

KoCoreControllerStateMachine::~KoCoreControllerStateMachine() {
    terminate();
    // The camera thread analyses messages, so it ends before the analyser goes.
    XpSharedPtr<IKoMtpController> mtpController;
    {
        XpSingleLock lock(&mtpControllerLock_);
        mtpController = mtpController_;
        mtpController_.reset();
    }
    // Stopped through the local copy after the lock is gone, because another thread may want the
    // same lock in GetMtpController while this call waits for the camera thread to end.
    if (mtpController.get() != nullptr) {
        mtpController->RequestStopAndWaitUntilDone();
    }
    idcpAnalyzer_.reset();
}

void KoCoreControllerStateMachine::OnCoreNotifyStatus(CoreStatus status) {
    assertOnMachineThread();
    if (IKoCoreControllerCallback* callback = controller_.GetCallback()) {
        callback->OnCoreNotifyStatus(status);
    }
}

void KoCoreControllerStateMachine::OnCoreNotifyError(CoreError error, int deviceResultCode) {
    assertOnMachineThread();
    if (IKoCoreControllerCallback* callback = controller_.GetCallback()) {
        callback->OnCoreNotifyError(error, deviceResultCode);
    }
}

void KoCoreControllerStateMachine::OnCoreNotifyDownloadProgress(
    const IKoCoreControllerCallback::CoreDLProgress& progress) {
    assertOnMachineThread();
    if (IKoCoreControllerCallback* callback = controller_.GetCallback()) {
        callback->OnCoreNotifyDownloadProgress(progress);
    }
}

// Without a callback the two output values keep what the caller put in them.
void KoCoreControllerStateMachine::ResolveHttpProxy(const std::string& host, unsigned int port,
                                                    std::string& proxyHost,
                                                    unsigned int& proxyPort) {
    assertOnMachineThread();
    if (IKoCoreControllerCallback* callback = controller_.GetCallback()) {
        callback->ResolveHttpProxy(host, port, proxyHost, proxyPort);
    }
}

bool KoCoreControllerStateMachine::GetHttpData(const std::string& url, XpSharedPtr<Bytes>& data) {
    assertOnMachineThread();
    IKoCoreControllerCallback* callback = controller_.GetCallback();
    return callback != nullptr && callback->GetHttpData(url, data);
}

bool KoCoreControllerStateMachine::tryToGetDeviceConnectionMutex() {
    assertOnMachineThread();
    XpSingleLock lock(&deviceConnectionLock_);
    const XpStringT<char> name = KoSingleton<KoConfiguration>::GetInstance()
                                     ->GetDeviceConnectionForVexaDownloaderMutexName();
    // The lock's key derives from the file, so it must exist first.
    if (!XpFileOperation::IsPathAvailable(name, nullptr)) {
        XpFileOperation::CreateNewFile(name);
    }
    if (!deviceConnectionMutex_) {
        deviceConnectionMutex_.reset(new XpMutex(name));
    }
    if (deviceConnectionMutex_->TryLock() == kXpErrSuccess) {
        KoCoreLog::Core(KoCoreLog::kInfo, "Got device connection mutex");
        return true;
    }
    KoCoreLog::Core(KoCoreLog::kWarning, "Could not get device connection mutex");
    // The lock object is kept only after a successful TryLock; a failed one is dropped, so the
    // next attempt builds a new XpMutex from the file.
    deviceConnectionMutex_.reset();
    return false;
}

void KoCoreControllerStateMachine::releaseDeviceConnectionMutex() {
    assertOnMachineThread();
    XpSingleLock lock(&deviceConnectionLock_);
    if (deviceConnectionMutex_) {
        deviceConnectionMutex_->Unlock();
        // The key file goes below, and with it every way to this semaphore.
        deviceConnectionMutex_->RemoveSemaphore();
        deviceConnectionMutex_.reset();
    }
    const XpStringT<char> name = KoSingleton<KoConfiguration>::GetInstance()
                                     ->GetDeviceConnectionForVexaDownloaderMutexName();
    if (XpFileOperation::IsPathAvailable(name, nullptr)) {
        XpFileOperation::removeFileWithoutUI(name, false);
    }
}

// True means that the global mutex is held, not that a controller exists: when creating or
// starting one fails, the mutex stays taken and GetMtpController stays empty, so
// RequireMtpController throws and SendCommand gives kXpErrGeneric. releaseDeviceAccessLock still
// has to give the mutex back.
bool KoCoreControllerStateMachine::tryToGetDeviceAccessLock() {
    assertOnMachineThread();
    if (!controller_.TryLockGlobalMutex()) {
        KoCoreLog::Core(KoCoreLog::kError, "MtpControllerLocker: Lock Failed");
        return false;
    }
    // A controller left from an earlier call is reused, so calling twice does not start a second
    // camera thread.
    if (GetMtpController().get() != nullptr) {
        return true;
    }
    KoCoreLog::Core(KoCoreLog::kInfo, "Create MTPController");
    XpSharedPtr<IKoMtpController> created =
        controller_.GetMtpControllerFactory().CreateMtpController(
            controller_.GetMtpControllerCallback());
    // A controller whose thread never ran would leave every request, the closing one
    // included, unanswered: it is not kept.
    if (created.get() == nullptr || !created->Start()) {
        KoCoreLog::Core(KoCoreLog::kInfo, "MtpController Start Failed");
        if (created.get() != nullptr) {
            created->RequestStopAndWaitUntilDone();
        }
        return true;
    }
    XpSingleLock lock(&mtpControllerLock_);
    mtpController_ = created;
    return true;
}

// Closing, stopping and clearing come before the global mutex is unlocked, so another instance
// cannot get the camera while this one still uses it. Without a controller only the mutex is
// released.
void KoCoreControllerStateMachine::releaseDeviceAccessLock() {
    assertOnMachineThread();
    XpSharedPtr<IKoMtpController> mtpController = GetMtpController();
    if (mtpController.get() != nullptr) {
        // Queued behind a Bye posted just before, so the camera still receives it.
        mtpController->CloseDevice_sync();
        KoCoreLog::Core(KoCoreLog::kInfo, "Delete MTPController");
        mtpController->RequestStopAndWaitUntilDone();
        // Taken only after both waits: a connection thread in SendNetworkData needs this lock to
        // fetch the controller, and it must not be blocked for as long as the camera takes to
        // close.
        XpSingleLock lock(&mtpControllerLock_);
        mtpController_.reset();
    }
    controller_.UnlockGlobalMutex();
}

void KoCoreControllerStateMachine::SetIdcpCommandFactory(
    const XpSharedPtr<IdcpCommandCreator>& creator) {
    assertOnMachineThread();
    // The old analyser refers to the old creator, so it goes first.
    XpSharedPtr<IdcpAnalyzer> analyzer(new IdcpAnalyzer(*creator));
    // Both fields change only after the new analyser is complete; if its constructor throws, the
    // old pair stays in use.
    idcpAnalyzer_ = analyzer;
    commandCreator_ = creator;
}

XpSharedPtr<IdcpCommandCreator> KoCoreControllerStateMachine::GetCommandCreator() const {
    return commandCreator_;
}

XpSharedPtr<IdcpAnalyzer> KoCoreControllerStateMachine::GetIdcpAnalyzer() const {
    return idcpAnalyzer_;
}

ITCPCallback& KoCoreControllerStateMachine::GetTcpCallback() {
    return controller_.GetTcpCallback();
}

// Returns a counted copy: the controller object outlives the lock for as long as the caller holds
// it, even when the field is reset meanwhile.
XpSharedPtr<IKoMtpController> KoCoreControllerStateMachine::GetMtpController() const {
    XpSingleLock lock(&mtpControllerLock_);
    return mtpController_;
}

XpSharedPtr<IKoMtpController> KoCoreControllerStateMachine::RequireMtpController() const {
    XpSharedPtr<IKoMtpController> mtpController = GetMtpController();
    if (mtpController.get() == nullptr) {
        throw std::logic_error("the sequence has no camera request controller");
    }
    return mtpController;
}

// Returns as soon as the bytes are queued, so success does not say that the camera has received
// them; SendNetworkData is the variant that waits.
XpError KoCoreControllerStateMachine::SendCommand(const XpSharedPtr<IIdcpCommand>& command) {
    assertOnMachineThread();
    const XpSharedPtr<IKoMtpController> mtpController = GetMtpController();
    if (mtpController.get() == nullptr || idcpAnalyzer_.get() == nullptr) {
        return kXpErrGeneric;
    }
    XpSharedPtr<Bytes> bytes(new Bytes());
    const XpError written = idcpAnalyzer_->GetSerializedBytes(bytes, command);
    if (written != kXpErrSuccess) {
        return written;
    }
    return mtpController->SendMessage(bytes);
}

// A missing creator or analyser gives kXpErrNotInitialized and a missing controller kXpErrGeneric,
// so the caller can tell a sequence without its factory from one without a camera.
XpError KoCoreControllerStateMachine::SendNetworkData(unsigned int connectionId, Bytes data) {
    if (commandCreator_.get() == nullptr || idcpAnalyzer_.get() == nullptr) {
        return kXpErrNotInitialized;
    }
    const XpSharedPtr<IIdcpCommand> command(
        commandCreator_->GetTcptCommandCreator()->CreateSendDataCommand(connectionId,
                                                                        std::move(data)));
    XpSharedPtr<Bytes> bytes(new Bytes());
    const XpError written = idcpAnalyzer_->GetSerializedBytes(bytes, command);
    if (written != kXpErrSuccess) {
        return written;
    }
    // Held by this local pointer, so the controller object stays alive during the wait even if the
    // machine thread drops its own pointer.
    const XpSharedPtr<IKoMtpController> mtpController = GetMtpController();
    if (mtpController.get() == nullptr) {
        return kXpErrGeneric;
    }
    return mtpController->SendMessage_sync(bytes);
}

XpError KoCoreControllerStateMachine::SendBye() {
    assertOnMachineThread();
    XpSharedPtr<IIdcpCommand> bye(
        commandCreator_->GetIdbpCommandCreator()->CreateByeCommand(BYE_REASON_NORMAL_TERMINATION));
    return SendCommand(bye);
}

bool KoCoreControllerStateMachine::runReactionStep(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& failure) {
        KoCoreLog::Core(KoCoreLog::kError, "Reaction failed: %s", failure.what());
    } catch (...) {
        KoCoreLog::Core(KoCoreLog::kError, "Reaction failed");
    }
    return false;
}

XpSharedPtr<KoCoreControllerStateMachine::Bytes> KoCoreControllerStateMachine::GetTaskData() const {
    return taskData_;
}

void KoCoreControllerStateMachine::SetTaskData(const XpSharedPtr<Bytes>& taskData) {
    assertOnMachineThread();
    taskData_ = taskData;
}

const KoVidPidInfoList& KoCoreControllerStateMachine::GetVidPidInfoList() const {
    return vidPidInfoList_;
}

void KoCoreControllerStateMachine::SetVidPidInfoList(const KoVidPidInfoList& list) {
    assertOnMachineThread();
    vidPidInfoList_ = list;
}

void KoCoreControllerStateMachine::postErrorHandle(CoreError error, int deviceResultCode) {
    assertOnMachineThread();
    ArgumentMapPtr arguments(new ArgumentMap());
    // state_cast to a pointer gives null when the machine is not inside that state. It is asked
    // now because the failing state's transition, which follows, may leave IDBPEstablished and
    // lose the answer.
    Write<InIdbpSessionArgument>(
        *arguments, state_cast<const KoCoreControllerState::IDBPEstablished*>() != nullptr);
    Write<CoreErrorArgument>(*arguments, error);
    Write<DeviceResultCodeArgument>(*arguments, deviceResultCode);
    // post_event only queues: the event is handled after the current reaction has returned its
    // transition, so it finds the state that takes it.
    post_event(RequestErrorHandle(arguments));
}

void KoCoreControllerStateMachine::assertOnMachineThread() const {
    KoCheckOwnThread(std::this_thread::get_id() == machineThread_, "KoCoreControllerStateMachine");
}
