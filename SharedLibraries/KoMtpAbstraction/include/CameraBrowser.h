#pragma once

#include "DeviceBrowser.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The process's watch over the still-image cameras on the bus. The browser reports on its
// own thread while the camera thread copies the list, so the list is guarded.
class CameraBrowser : public ImageCapture::DeviceBrowserDelegate {
public:
    using Camera = std::shared_ptr<ImageCapture::CameraDevice>;
    using RemovalListener = std::function<void(const Camera&)>;

    CameraBrowser(Usb::UsbBackend& backend, ImageCapture::BrowserOptions options);
    ~CameraBrowser() override; // stops browsing

    // Waits until the first look at the bus is done, at most `bound`, then copies the
    // cameras seen, in bus order. False when the bound passed first (the copy holds what
    // was seen so far).
    bool EnumCamera(std::vector<Camera>& cameras, std::chrono::milliseconds bound);

    // Called on the browser's thread for every camera that leaves the bus; one listener at a
    // time, none when empty.
    void SetRemovalListener(RemovalListener listener);

    void DidAddDevice(const Camera& device, bool moreComing) override;
    void DidRemoveDevice(const Camera& device, bool moreGoing) override;
    void DidEnumerateLocalDevices() override;

private:
    std::mutex mutex_;
    std::condition_variable enumerated_;
    std::vector<Camera> _Cameras;
    bool _IsEnumCompleted = false;
    RemovalListener removalListener_;
    ImageCapture::DeviceBrowser browser_; // last: it stops before the list goes
};

// Owner of the process's one browser, which starts browsing the system's bus when the
// library is loaded.
class CameraBrowserWrapper {
public:
    static std::shared_ptr<CameraBrowser> Get();
    // Puts another browser in place of the process's one (which stops); tests browse a bus
    // of their own this way. Not while a camera operation runs.
    static void Replace(std::shared_ptr<CameraBrowser> browser);
};
