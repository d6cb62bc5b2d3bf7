/*
 * Keeps a list of the cameras on the bus from the browser's callbacks and hands out copies of it.
 * Additions and removals edit the list under the mutex, and the end of the first enumeration
 * releases waiters in EnumCamera. The wrapper below holds the shared browser under a separate
 * mutex.
 */
#include "CameraBrowser.h"

#include "UsbBackendTable.h"

#include <algorithm>
#include <utility>

CameraBrowser::CameraBrowser(Usb::UsbBackend& backend, ImageCapture::BrowserOptions options)
    : browser_(backend, options) {
    browser_.Start(this);
}

CameraBrowser::~CameraBrowser() {
    browser_.Stop();
}

bool CameraBrowser::EnumCamera(std::vector<Camera>& cameras, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The flag is never cleared, so calls after the first enumeration don't wait.
    const bool completed = enumerated_.wait_for(lock, bound, [this] { return _IsEnumCompleted; });
    cameras = _Cameras;
    return completed;
}

void CameraBrowser::SetRemovalListener(RemovalListener listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    removalListener_ = std::move(listener);
}

void CameraBrowser::DidAddDevice(const Camera& device, bool) {
    std::lock_guard<std::mutex> lock(mutex_);
    _Cameras.push_back(device);
}

void CameraBrowser::DidRemoveDevice(const Camera& device, bool) {
    RemovalListener listener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Matches by pointer, so the same object must be reported on arrival and removal.
        _Cameras.erase(std::remove(_Cameras.begin(), _Cameras.end(), device), _Cameras.end());
        // Copied so the call happens unlocked: a listener that calls EnumCamera would otherwise
        // deadlock. A listener just replaced may therefore still get one call.
        listener = removalListener_;
    }
    if (listener) {
        listener(device);
    }
}

void CameraBrowser::DidEnumerateLocalDevices() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        _IsEnumCompleted = true;
    }
    enumerated_.notify_all();
}

namespace {

std::mutex& WrapperMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CameraBrowser>& Browser() {
    static std::shared_ptr<CameraBrowser> browser =
        std::make_shared<CameraBrowser>(Usb::SystemUsbBackend(), ImageCapture::BrowserOptions());
    return browser;
}

// Browsing starts with the library, so the bus has long been looked at by the first count.
const bool kBrowsingAtLoad = static_cast<bool>(CameraBrowserWrapper::Get());

} // namespace

std::shared_ptr<CameraBrowser> CameraBrowserWrapper::Get() {
    std::lock_guard<std::mutex> lock(WrapperMutex());
    return Browser();
}

void CameraBrowserWrapper::Replace(std::shared_ptr<CameraBrowser> browser) {
    // Declared outside the locked block, so if this is the last reference, the old browser stops
    // after the mutex is released.
    std::shared_ptr<CameraBrowser> old;
    {
        std::lock_guard<std::mutex> lock(WrapperMutex());
        old = std::exchange(Browser(), std::move(browser));
    }
}
