/*
 * Carries out camera requests without a camera: a request becomes an entry in queue_, and one
 * worker thread per controller takes the entries in order, records requests in done_ and reports
 * the outcome of asynchronous ones through the callback. mutex_ guards the queue, the record and
 * the flags; changed_ wakes the worker, synchronous callers and waiting tests. The worker lets go
 * of the lock around callbacks, so a callback may post further asynchronous requests. Requests are
 * accepted only between a successful Start and a stop.
 */
#include "FakeMtpController.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "MtpRequestTypes.h"

namespace {

constexpr std::chrono::seconds kPatience(10);
const KoUsbMode kAllUsbModes =
    KoUsbModeMtp | KoUsbModeMassStorage | KoUsbModeAppTransfer | KoUsbModeAuto;

} // namespace

void FakeCameraScript::Answer(int type, int result, const std::vector<boost::any>& args) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[type].push_back(Reply{result, args, false});
}

void FakeCameraScript::AnswerCount(unsigned int count) {
    Answer(MTP_REQUEST_COUNT_DEVICE, 0, {kAllUsbModes, count});
}

// The silent entry takes its turn among the scripted answers: Hold and then Answer for one type
// leaves the first request unanswered and answers the second.
void FakeCameraScript::Hold(int type) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[type].push_back(Reply{0, {}, true});
}

FakeCameraScript::Reply FakeCameraScript::Next(int type,
                                               const std::vector<boost::any>& defaultArgs) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<Reply>& scripted = replies_[type];
    if (scripted.empty()) {
        return Reply{0, defaultArgs, false};
    }
    const Reply next = scripted.front();
    scripted.pop_front();
    return next;
}

FakeIdcpCamera& FakeCameraScript::Camera() {
    return camera_;
}

FakeMtpController::FakeMtpController(IMtpControllerCallback& callback, bool startSucceeds,
                                     FakeCameraScript& script, std::atomic<std::size_t>& activity)
    : callback_(callback), startSucceeds_(startSucceeds), script_(script), activity_(activity) {}

FakeMtpController::~FakeMtpController() {
    RequestStopAndWaitUntilDone();
}

// A failed start leaves running_ false, so later requests get kXpErrGeneric. Call it once at most:
// assigning to a thread that is still joinable ends the program.
bool FakeMtpController::Start() {
    if (!startSucceeds_) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
    thread_ = std::thread(&FakeMtpController::run, this);
    return true;
}

// Entries still queued are dropped. A later call finds no thread to join. It must not be called
// from a callback, because the worker cannot join itself.
XpError FakeMtpController::RequestStopAndWaitUntilDone() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    // The block above has released mutex_, which the worker needs to see stopping_ and return;
    // joining under the lock would hang.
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
    {
        // This lock ends before post, which takes the same non-recursive mutex. A refused send
        // throws here, so it is neither recorded nor counted as activity.
        std::lock_guard<std::mutex> lock(mutex_);
        if (throwOnSends_) {
            throw std::runtime_error("camera send refused");
        }
    }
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

void FakeMtpController::ThrowOnSends() {
    std::lock_guard<std::mutex> lock(mutex_);
    throwOnSends_ = true;
}

void FakeMtpController::Deliver(const std::vector<unsigned char>& message) {
    // The delivery flag keeps this entry out of done_, and run does not look at its type.
    enqueue(Queued{Request{0, message}, false, {}, true});
}

std::vector<FakeMtpController::Request> FakeMtpController::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

std::vector<std::string> FakeMtpController::Trace() const {
    std::vector<std::string> names;
    for (const Request& request : Requests()) {
        switch (request.type) {
        case MTP_REQUEST_COUNT_DEVICE:
            names.push_back("count");
            break;
        case MTP_REQUEST_CHECK_EXCLUSIVE_APPLICATIONS:
            names.push_back("check");
            break;
        case MTP_REQUEST_EXEC_SWITCH:
            names.push_back("switch");
            break;
        case MTP_REQUEST_OPEN_DEVICE:
            names.push_back("open");
            break;
        case MTP_REQUEST_CLOSE_DEVICE:
            names.push_back("close");
            break;
        default:
            names.push_back(script_.Camera().Name(request.message));
            break;
        }
    }
    return names;
}

bool FakeMtpController::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ && !stopping_;
}

// An empty queue is not enough, since run removes an entry before it handles it; busy_ covers that
// time. A controller asked to stop counts as idle.
bool FakeMtpController::WaitUntilIdle() const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience,
                             [&] { return stopping_ || (queue_.empty() && !busy_); });
}

// Requests are recorded before they are answered, so true can come back while the callback for
// that message is still running.
bool FakeMtpController::WaitUntilSent(const std::string& name, std::size_t count) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] {
        return static_cast<std::size_t>(
                   std::count_if(done_.begin(), done_.end(), [&](const Request& request) {
                       return request.type == MTP_REQUEST_SEND_MESSAGE &&
                              script_.Camera().Name(request.message) == name;
                   })) >= count;
    });
}

// A synchronous caller waits until its request has run; a stopped controller answers no
// more, like the real one.
XpError FakeMtpController::post(int type, const std::vector<unsigned char>& message,
                                bool synchronous, const std::vector<boost::any>& defaultArgs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!running_ || stopping_) {
        return kXpErrGeneric;
    }
    ++activity_;
    queue_.push_back(Queued{Request{type, message}, synchronous, defaultArgs, false});
    changed_.notify_all();
    if (synchronous) {
        // Deliveries are not recorded, so only requests count towards this one's turn.
        const std::size_t ran =
            done_.size() + static_cast<std::size_t>(std::count_if(
                               queue_.begin(), queue_.end(),
                               [](const Queued& queued) { return !queued.delivery; }));
        // ran counts the requests up to and including this one: with two in done_ and one request,
        // one delivery and this one queued, it is 4. Requests posted later do not disturb it,
        // because they run after. A synchronous call from a callback would block the very worker
        // it waits for.
        changed_.wait(lock, [&] { return done_.size() >= ran || stopping_; });
        if (type == MTP_REQUEST_SEND_MESSAGE) {
            return synchronousSendResult_;
        }
    }
    return kXpErrSuccess;
}

void FakeMtpController::enqueue(const Queued& queued) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || stopping_) {
        return;
    }
    ++activity_;
    queue_.push_back(queued);
    changed_.notify_all();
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
        // Set under the same lock as the pop, so WaitUntilIdle cannot see an empty queue and an
        // idle worker in between.
        busy_ = true;
        if (!next.delivery) {
            done_.push_back(next.request);
            changed_.notify_all();
        }
        // A synchronous request is finished once recorded: it takes no scripted answer, makes no
        // callback and does not reach the camera.
        if (next.delivery || !next.synchronous) {
            lock.unlock();
            if (next.delivery) {
                deliver(next.request.message);
            } else {
                answer(next);
            }
            lock.lock();
        }
        busy_ = false;
        changed_.notify_all();
    }
}

void FakeMtpController::answer(const Queued& queued) {
    // A held answer is used up here as well; its request gets no result and its message does not
    // reach the camera.
    const FakeCameraScript::Reply reply = script_.Next(queued.request.type, queued.defaultArgs);
    if (reply.silent) {
        return;
    }
    callback_.OnMtpResult(queued.request.type, reply.result, reply.args);
    // The result goes out before the camera's own answers, which follow in the order Receive gives
    // them. A send answered with a result other than 0 is not shown to the camera.
    if (queued.request.type == MTP_REQUEST_SEND_MESSAGE && reply.result == 0) {
        for (const std::vector<unsigned char>& answer :
             script_.Camera().Receive(queued.request.message)) {
            deliver(answer);
        }
    }
}

void FakeMtpController::deliver(const std::vector<unsigned char>& message) {
    const XpError refused = callback_.OnMtpMessage(
        XpSharedPtr<std::vector<unsigned char>>(new std::vector<unsigned char>(message)));
    if (refused != kXpErrSuccess) {
        callback_.OnMtpError(static_cast<int>(refused));
    }
}

void FakeMtpControllerFactory::FailStarts() {
    std::lock_guard<std::mutex> lock(mutex_);
    failStarts_ = true;
}

// failStarts_ is read once here, so controllers made earlier are not affected. Each controller
// keeps references to the callback, script_ and activity_, so it has to be stopped before any of
// these goes.
XpSharedPtr<IKoMtpController>
FakeMtpControllerFactory::CreateMtpController(IMtpControllerCallback& callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    XpSharedPtr<FakeMtpController> controller(
        new FakeMtpController(callback, !failStarts_, script_, activity_));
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

FakeCameraScript& FakeMtpControllerFactory::Script() {
    return script_;
}

std::size_t FakeMtpControllerFactory::Activity() const {
    return activity_.load();
}

// Waits on a snapshot of the controllers in turn, each with its own ten seconds. One found idle
// may have work again by the time the next is.
bool FakeMtpControllerFactory::WaitUntilIdle() const {
    for (const XpSharedPtr<FakeMtpController>& controller : Created()) {
        if (!controller->WaitUntilIdle()) {
            return false;
        }
    }
    return true;
}
