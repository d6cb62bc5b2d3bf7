/*
 * Turns the camera's callback-style requests into blocking calls. Each request gets a fresh
 * Completion shared by callback and waiter, and Wait runs the calling thread's loop until it is
 * done, the camera is removed or the bound expires. The mutex guards the removal flag and the
 * single pointer to the waiting loop, so requests are meant to run one at a time.
 */
#include "CameraDevice.h"

#include "ThreadRunLoop.h"

#include <utility>

using ImageCapture::ImageCaptureResult;
using RunLoop::ThreadRunLoop;

struct CameraDevice::Completion {
    bool done = false;
    ImageCaptureResult result = ImageCaptureResult::Failed;
    ImageCapture::Bytes response;
    ImageCapture::Bytes inData;
};

CameraDevice::CameraDevice(CameraBrowser::Camera camera, CameraWaitLimits limits)
    : _camera(std::move(camera)), limits_(limits) {}

// Sends no close request; closeDevice is a separate step.
CameraDevice::~CameraDevice() = default;

void CameraDevice::didRemoveDevice() {
    std::lock_guard<std::mutex> lock(mutex_);
    removed_ = true;
    if (waiting_) {
        waiting_->Post([] {}); // wakes the wait, which then sees the removal
    }
}

bool CameraDevice::IsRemoved() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return removed_;
}

ImageCaptureResult CameraDevice::Wait(const std::shared_ptr<Completion>& completion,
                                      std::chrono::milliseconds bound) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Registered before the loop runs: a later removal posts to it, and an earlier one is
        // caught by the condition.
        waiting_ = ThreadRunLoop::CurrentShared();
    }
    ThreadRunLoop::Current().RunFor(bound, [&] { return completion->done || IsRemoved(); });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.reset();
    }
    // A finished request wins over a removal, so an answer that arrived in time is still returned.
    if (completion->done) {
        return completion->result;
    }
    return IsRemoved() ? ImageCaptureResult::Removed : ImageCaptureResult::Timeout;
}

ImageCaptureResult CameraDevice::openDevice() {
    if (IsRemoved()) {
        return ImageCaptureResult::Removed;
    }
    return RunSessionRequest(true);
}

ImageCaptureResult CameraDevice::closeDevice() {
    // Unlike openDevice, this sends the request even after a removal; the wait then ends at once
    // with Removed unless the completion has already run.
    return RunSessionRequest(false);
}

ImageCaptureResult CameraDevice::RunSessionRequest(bool open) {
    auto completion = std::make_shared<Completion>();
    // Capturing the shared pointer by value keeps the record alive for a callback that runs after
    // the wait has ended.
    auto done = [completion](ImageCaptureResult result) {
        completion->result = result;
        completion->done = true;
    };
    if (open) {
        _camera->RequestOpenSession(done);
    } else {
        _camera->RequestCloseSession(done);
    }
    return Wait(completion, limits_.session);
}

ImageCaptureResult CameraDevice::sendPTPCommand(SendPTPCommandPB& pb) {
    // Cleared first, so a reused record can't show the previous answer after an early return or a
    // timeout.
    pb.done = false;
    pb.response.reset();
    pb.inData.clear();
    if (IsRemoved()) {
        return ImageCaptureResult::Removed;
    }
    auto completion = std::make_shared<Completion>();
    static const ImageCapture::Bytes kNoData;
    _camera->RequestSendPtpCommand(
        pb.request.commandBuffer(), pb.outData ? *pb.outData : kNoData, limits_.operation,
        [completion](ImageCaptureResult result, const ImageCapture::Bytes& response,
                     ImageCapture::Bytes inData) {
            completion->result = result;
            completion->response = response;
            completion->inData = std::move(inData);
            completion->done = true;
        });
    const ImageCaptureResult result = Wait(completion, limits_.operation);
    // Tests done and not the result, so whatever came with a failed operation is handed over too.
    if (completion->done) {
        // An empty response leaves pb.response null even when the result is Success, so callers
        // must check it.
        if (!completion->response.empty()) {
            pb.response = PTPOperationResponse::initWithData(completion->response.data(),
                                                             completion->response.size());
        }
        pb.inData = std::move(completion->inData);
        pb.done = true;
    }
    return result;
}

void CameraDevice::SendYield() {
    _camera->RequestYield();
}
