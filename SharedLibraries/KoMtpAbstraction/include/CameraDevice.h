#pragma once

#include "CameraBrowser.h"
#include "ImageCaptureResult.h"
#include "PTPOperationRequest.h"
#include "PTPOperationResponse.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace RunLoop {
class ThreadRunLoop;
}

// One PTP operation on its way through CameraDevice.
struct SendPTPCommandPB {
    PTPOperationRequest request;
    // Host to camera; none when null. The caller's bytes, read only during sendPTPCommand.
    const std::vector<std::uint8_t>* outData = nullptr;
    // Set when the camera's response container could be read.
    std::unique_ptr<PTPOperationResponse> response;
    std::vector<std::uint8_t> inData; // camera to host; empty when none came
    bool done = false;
};

// How long the camera thread waits for each answer of the stand-in before it gives up.
struct CameraWaitLimits {
    std::chrono::milliseconds session{15000};
    std::chrono::milliseconds operation{60000};
    std::chrono::milliseconds enumeration{5000};
};

// The one open camera. Each request waits on the calling thread's run loop for its
// completion, for at most its limit, and ends at once when the camera leaves the bus. A PTP
// operation is handed its limit and has ended by then; a session completion that comes
// after its wait gave up lands in a record of its own and is dropped.
class CameraDevice {
public:
    CameraDevice(CameraBrowser::Camera camera, CameraWaitLimits limits);
    ~CameraDevice();

    CameraDevice(const CameraDevice&) = delete;
    CameraDevice& operator=(const CameraDevice&) = delete;

    const CameraBrowser::Camera& device() const { return _camera; }

    // Success, or why the session did not open (Timeout for an expired wait, Removed).
    ImageCapture::ImageCaptureResult openDevice();
    ImageCapture::ImageCaptureResult closeDevice();
    // Fills the record's response and in data; Success when the stand-in delivered.
    ImageCapture::ImageCaptureResult sendPTPCommand(SendPTPCommandPB& pb);
    void SendYield();

    // The camera left the bus: pending and later waits end with Removed.
    void didRemoveDevice();

private:
    struct Completion;
    ImageCapture::ImageCaptureResult RunSessionRequest(bool open);
    ImageCapture::ImageCaptureResult Wait(const std::shared_ptr<Completion>& completion,
                                          std::chrono::milliseconds bound);
    bool IsRemoved() const;

    const CameraBrowser::Camera _camera;
    const CameraWaitLimits limits_;

    mutable std::mutex mutex_; // removal comes from the browser's thread
    bool removed_ = false;
    std::shared_ptr<RunLoop::ThreadRunLoop> waiting_;
};
