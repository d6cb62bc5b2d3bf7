#pragma once

#include "CameraDevice.h"
#include "ThreadRunLoop.h"
#include "UsbBackend.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ImageCapture {

// What the browser reports, in order: additions and removals of still-image cameras, and
// once, after the first look at the bus, that enumeration is done.
class DeviceBrowserDelegate {
public:
    virtual ~DeviceBrowserDelegate() = default;
    virtual void DidAddDevice(const std::shared_ptr<CameraDevice>& device, bool moreComing) = 0;
    virtual void DidRemoveDevice(const std::shared_ptr<CameraDevice>& device, bool moreGoing) = 0;
    virtual void DidEnumerateLocalDevices() = 0;
};

struct BrowserOptions {
    unsigned pollIntervalMs = 500; // how often the bus is listed
    CameraOptions camera;
};

// Watches the bus for still-image cameras (a device or interface of the still-image class)
// by listing it at the poll interval on its own thread. The delegate is called on the run
// loop given to Start, or on the browser's thread when none is given; it must outlive the
// calls posted to it.
class DeviceBrowser {
public:
    explicit DeviceBrowser(Usb::UsbBackend& backend, BrowserOptions options = {});
    ~DeviceBrowser(); // stops

    DeviceBrowser(const DeviceBrowser&) = delete;
    DeviceBrowser& operator=(const DeviceBrowser&) = delete;

    void Start(DeviceBrowserDelegate* delegate,
               std::shared_ptr<RunLoop::ThreadRunLoop> deliverOn = nullptr);
    void Stop();
    bool IsBrowsing() const;

    // The cameras found by the last look at the bus, in bus order.
    std::vector<std::shared_ptr<CameraDevice>> Devices() const;
    bool HasEnumerated() const;

private:
    void Browse();
    void Look();
    void Deliver(std::function<void()> call);

    Usb::UsbBackend& backend_;
    const BrowserOptions options_;
    DeviceBrowserDelegate* delegate_ = nullptr;
    std::shared_ptr<RunLoop::ThreadRunLoop> deliverOn_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool browsing_ = false;
    bool enumerated_ = false;
    std::vector<std::shared_ptr<CameraDevice>> devices_;
    std::thread thread_;
};

} // namespace ImageCapture
