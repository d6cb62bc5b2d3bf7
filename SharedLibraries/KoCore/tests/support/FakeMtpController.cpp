#include "FakeMtpController.h"

#include "MtpRequestTypes.h"

FakeMtpController::FakeMtpController(IMtpControllerCallback& callback, bool startSucceeds)
    : callback_(callback), startSucceeds_(startSucceeds) {}

FakeMtpController::~FakeMtpController() {
    RequestStopAndWaitUntilDone();
}

bool FakeMtpController::Start() {
    if (!startSucceeds_) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
    thread_ = std::thread(&FakeMtpController::run, this);
    return true;
}

XpError FakeMtpController::RequestStopAndWaitUntilDone() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    return kXpErrSuccess;
}

XpError FakeMtpController::SetVidPid(const KoVidPidInfoList&) {
    return kXpErrSuccess;
}

XpError FakeMtpController::CountDevice(KoUsbMode mask) {
    return post(MTP_REQUEST_COUNT_DEVICE, {}, false, {mask, 1u});
}

XpError FakeMtpController::ExecSwitch() {
    return post(MTP_REQUEST_EXEC_SWITCH, {}, false);
}

XpError FakeMtpController::CheckExclusiveApplications() {
    return post(MTP_REQUEST_CHECK_EXCLUSIVE_APPLICATIONS, {}, false);
}

XpError FakeMtpController::OpenDevice() {
    return post(MTP_REQUEST_OPEN_DEVICE, {}, false);
}

XpError FakeMtpController::CloseDevice() {
    return post(MTP_REQUEST_CLOSE_DEVICE, {}, false);
}

XpError FakeMtpController::SendMessage(XpSharedPtr<std::vector<unsigned char>> message) {
    return post(MTP_REQUEST_SEND_MESSAGE, *message, false);
}

XpError FakeMtpController::OpenDevice_sync() {
    return post(MTP_REQUEST_OPEN_DEVICE, {}, true);
}

XpError FakeMtpController::CloseDevice_sync() {
    return post(MTP_REQUEST_CLOSE_DEVICE, {}, true);
}

XpError FakeMtpController::SendMessage_sync(XpSharedPtr<std::vector<unsigned char>> message) {
    return post(MTP_REQUEST_SEND_MESSAGE, *message, true);
}

void FakeMtpController::FailSynchronousSendsWith(XpError code) {
    std::lock_guard<std::mutex> lock(mutex_);
    synchronousSendResult_ = code;
}

std::vector<FakeMtpController::Request> FakeMtpController::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

bool FakeMtpController::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ && !stopping_;
}

// A synchronous caller waits until its request has run; a stopped controller answers no
// more, like the real one.
XpError FakeMtpController::post(int type, const std::vector<unsigned char>& message,
                                bool synchronous, const std::vector<boost::any>& answer) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!running_ || stopping_) {
        return kXpErrGeneric;
    }
    queue_.push_back(Queued{Request{type, message}, synchronous, answer});
    changed_.notify_all();
    if (synchronous) {
        const std::size_t ran = done_.size() + queue_.size();
        changed_.wait(lock, [&] { return done_.size() >= ran || stopping_; });
        if (type == MTP_REQUEST_SEND_MESSAGE) {
            return synchronousSendResult_;
        }
    }
    return kXpErrSuccess;
}

void FakeMtpController::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        const Queued next = queue_.front();
        queue_.pop_front();
        done_.push_back(next.request);
        changed_.notify_all();
        if (!next.synchronous) {
            lock.unlock();
            callback_.OnMtpResult(next.request.type, 0, next.answer);
            lock.lock();
        }
    }
}

void FakeMtpControllerFactory::FailStarts() {
    std::lock_guard<std::mutex> lock(mutex_);
    failStarts_ = true;
}

XpSharedPtr<IKoMtpController>
FakeMtpControllerFactory::CreateMtpController(IMtpControllerCallback& callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    XpSharedPtr<FakeMtpController> controller(new FakeMtpController(callback, !failStarts_));
    created_.push_back(controller);
    return controller;
}

XpError FakeMtpControllerFactory::CheckCapabilities(std::list<RequiredComponent>&) {
    return kXpErrSuccess;
}

std::vector<XpSharedPtr<FakeMtpController>> FakeMtpControllerFactory::Created() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
}
