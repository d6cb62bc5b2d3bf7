#pragma once

#include "ImageCaptureResult.h"
#include "ThreadRunLoop.h"
#include "UsbBackend.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ImageCapture {

using Bytes = std::vector<std::uint8_t>;

struct CameraOptions {
    unsigned transferTimeoutMs = 5000; // each USB transfer of an operation
};

// One still-image camera on the bus, as the device browser found it. Operations run one at
// a time: session requests on the device's own thread, PTP pass-through on the thread that
// asks for it, which waits for the answer anyway. Each completion is posted to the run loop
// of the thread that made the request, which waits for it by running its loop
// (ThreadRunLoop::RunUntil). Every wait is bounded by the transfer time-out; a camera that
// leaves the bus ends the operation in progress at once with Removed.
class CameraDevice {
public:
    using SessionCompletion = std::function<void(ImageCaptureResult)>;
    // The response container's bytes and the camera's data phase (empty when none), which
    // the completion may keep.
    using CommandCompletion =
        std::function<void(ImageCaptureResult, const Bytes& response, Bytes inData)>;

    CameraDevice(Usb::UsbBackend& backend, Usb::UsbDeviceInfo info, CameraOptions options);
    ~CameraDevice(); // ends the operation in progress and closes the connection

    CameraDevice(const CameraDevice&) = delete;
    CameraDevice& operator=(const CameraDevice&) = delete;

    const std::string& DeviceId() const { return info_.id; }
    std::uint16_t UsbVendorId() const { return info_.vendorId; }
    std::uint16_t UsbProductId() const { return info_.productId; }
    const std::string& SerialNumber() const { return info_.serialNumber; }

    // Opens the USB connection and a PTP session (transaction 0); later operations get
    // transaction ids 1, 2, ... AlreadyOpen when a session is open.
    void RequestOpenSession(SessionCompletion completion);
    // Closes the session and the connection; NotOpen without a session.
    void RequestCloseSession(SessionCompletion completion);
    // PTP pass-through: `command` is a command container (12 to 32 bytes, type 1) whose
    // transaction id is replaced by the session's next one; `outData`, when not empty, is
    // sent as the data phase and is read only during the call. Success means the camera answered
    // with a response container, whatever its code. Runs on the calling thread, after a session
    // request in progress, and ends with Timeout once `limit` has passed. Containers the
    // camera still sends for an operation that ran out of time are read over.
    void RequestSendPtpCommand(Bytes command, const Bytes& outData, std::chrono::milliseconds limit,
                               CommandCompletion completion);
    // Gives the camera up for the moment: a transfer in progress ends with Cancelled.
    void RequestYield();

    // Called by the browser when the camera left the bus.
    void MarkRemoved();
    bool IsRemoved() const;

private:
    struct Endpoints {
        std::uint8_t bulkIn = 0;
        std::uint8_t bulkOut = 0;
        std::uint16_t packetSize = 512;
    };

    using Clock = std::chrono::steady_clock;

    void RunOnWorker(std::function<void()> task);
    ImageCaptureResult OpenSession();
    ImageCaptureResult CloseSession();
    ImageCaptureResult Transact(Bytes command, const Bytes& outData, Clock::time_point deadline,
                                Bytes& response, Bytes& inData);
    // Reads the operation's next container into readBuffer_ (`size` is its length), over
    // those of operations that ran out of time.
    ImageCaptureResult ReadOwnContainer(Clock::time_point deadline, std::size_t& size);
    ImageCaptureResult ReadContainer(Clock::time_point deadline, std::size_t& size);
    void GrowReadBuffer(std::size_t size);
    // The transfer time-out, cut to what is left before the deadline; 0 once it has passed.
    unsigned TimeoutFor(Clock::time_point deadline) const;
    ImageCaptureResult BulkIn(std::uint8_t* data, std::size_t length, std::size_t& actual,
                              Clock::time_point deadline);
    ImageCaptureResult BulkOut(const Usb::BytesView* pieces, std::size_t count,
                               Clock::time_point deadline);
    ImageCaptureResult FromUsb(Usb::UsbResult result);
    void DropConnection();

    Usb::UsbBackend& backend_;
    const Usb::UsbDeviceInfo info_;
    const CameraOptions options_;

    // The state of the operation in progress, under operationMutex_.
    std::mutex operationMutex_;
    Endpoints endpoints_;
    std::uint32_t nextTransactionId_ = 0;
    std::uint32_t staleBelow_ = 0; // earlier transactions ran out of time
    bool sessionOpen_ = false;
    Bytes carried_; // bytes of the next container read while expecting a zero-length packet
    Bytes readBuffer_;

    mutable std::mutex handleMutex_; // the handle is reached from other threads to cancel
    std::unique_ptr<Usb::UsbDeviceHandle> handle_;
    bool removed_ = false;

    std::shared_ptr<RunLoop::ThreadRunLoop> workerLoop_;
    std::thread worker_;
};

} // namespace ImageCapture
