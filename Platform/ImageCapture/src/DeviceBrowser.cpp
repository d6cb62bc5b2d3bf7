/*
 * Finds cameras by comparing each listing of the bus with the devices kept from the one before,
 * matched by id. One thread alternates between Look and a wait that Stop can cut short. Look
 * updates devices_ under mutex_ and reports the differences after releasing it, so a delegate may
 * call Devices or HasEnumerated from its callback.
 */
#include "DeviceBrowser.h"

#include <set>

namespace ImageCapture {

DeviceBrowser::DeviceBrowser(Usb::UsbBackend& backend, BrowserOptions options)
    : backend_(backend), options_(options) {}

DeviceBrowser::~DeviceBrowser() {
    Stop();
}

void DeviceBrowser::Start(DeviceBrowserDelegate* delegate,
                          std::shared_ptr<RunLoop::ThreadRunLoop> deliverOn) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second Start changes nothing, not even the delegate.
    if (browsing_) {
        return;
    }
    // Set before the thread exists, so the thread reads both without the lock.
    delegate_ = delegate;
    deliverOn_ = std::move(deliverOn);
    browsing_ = true;
    thread_ = std::thread([this] { Browse(); });
}

// The lock is released before the join, because Browse needs it to see the flag and finish. The
// call has to come from a thread other than the browser's own.
void DeviceBrowser::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!browsing_) {
            return;
        }
        browsing_ = false;
    }
    wake_.notify_all();
    thread_.join();
}

bool DeviceBrowser::IsBrowsing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return browsing_;
}

std::vector<std::shared_ptr<CameraDevice>> DeviceBrowser::Devices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_;
}

bool DeviceBrowser::HasEnumerated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enumerated_;
}

void DeviceBrowser::Deliver(std::function<void()> call) {
    if (delegate_ == nullptr) {
        return;
    }
    if (deliverOn_) {
        deliverOn_->Post(std::move(call));
    } else {
        call();
    }
}

void DeviceBrowser::Browse() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (browsing_) {
        lock.unlock();
        Look();
        lock.lock();
        // The predicate makes Stop end the wait at once and sends an early wake-up back to
        // waiting.
        wake_.wait_for(lock, std::chrono::milliseconds(options_.pollIntervalMs),
                       [this] { return !browsing_; });
    }
}

void DeviceBrowser::Look() {
    std::vector<Usb::UsbDeviceInfo> listed;
    // A failed listing leaves the known cameras in place instead of reporting them as removed, yet
    // it still counts as the first look.
    const bool listedOk = backend_.ListDevices(listed) == Usb::UsbResult::Success;
    std::vector<std::shared_ptr<CameraDevice>> removed;
    std::vector<std::shared_ptr<CameraDevice>> added;
    bool firstLook = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (listedOk) {
            std::set<std::string> present;
            for (const Usb::UsbDeviceInfo& info : listed) {
                present.insert(info.id);
            }
            std::vector<std::shared_ptr<CameraDevice>> kept;
            std::set<std::string> known;
            for (const auto& device : devices_) {
                (present.count(device->DeviceId()) != 0 ? kept : removed).push_back(device);
                known.insert(device->DeviceId());
            }
            for (const Usb::UsbDeviceInfo& info : listed) {
                if (known.count(info.id) == 0 && info.HasClass(Usb::kClassStillImage)) {
                    added.push_back(
                        std::make_shared<CameraDevice>(backend_, info, options_.camera));
                    kept.push_back(added.back());
                }
            }
            devices_ = std::move(kept);
        }
        firstLook = !enumerated_;
        enumerated_ = true;
    }
    // Removals go out before additions, so a camera back under a new id is removed first. It is
    // marked before the delegate hears of it.
    for (std::size_t i = 0; i < removed.size(); ++i) {
        removed[i]->MarkRemoved();
        // Three removals report true, true, false.
        const bool moreGoing = i + 1 < removed.size();
        Deliver([delegate = delegate_, device = removed[i], moreGoing] {
            delegate->DidRemoveDevice(device, moreGoing);
        });
    }
    for (std::size_t i = 0; i < added.size(); ++i) {
        const bool moreComing = i + 1 < added.size();
        Deliver([delegate = delegate_, device = added[i], moreComing] {
            delegate->DidAddDevice(device, moreComing);
        });
    }
    if (firstLook) {
        Deliver([delegate = delegate_] { delegate->DidEnumerateLocalDevices(); });
    }
}

} // namespace ImageCapture
