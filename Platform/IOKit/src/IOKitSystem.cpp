/*
 * Holds the process-wide system that ties the registry, its loaded drivers and the USB bus
 * together. Current creates it on first use with the system's USB backend, unless Install has put
 * another in place. Both work under one mutex, so concurrent first calls share a single instance.
 */
#include "IOKitSystem.h"

#include "IOSCSIPeripheralDeviceType00.h"
#include "UsbBackendTable.h"

namespace {

std::mutex gCurrentMutex;
// Never destroyed: the registry's drivers may still be reached by threads at process exit.
std::shared_ptr<IOKitSystem>* gCurrent = nullptr;

} // namespace

IOKitSystem::IOKitSystem(Usb::UsbBackend& bus) : usb_(bus, registry_) {
    LoadExtension(IOSCSIPeripheralDeviceType00::SystemPersonality());
}

IOKitSystem::~IOKitSystem() = default;

std::shared_ptr<IOKitSystem> IOKitSystem::Current() {
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    if (gCurrent == nullptr)
        gCurrent = new std::shared_ptr<IOKitSystem>();
    if (*gCurrent == nullptr)
        *gCurrent = std::make_shared<IOKitSystem>(Usb::SystemUsbBackend());
    return *gCurrent;
}

void IOKitSystem::Install(std::shared_ptr<IOKitSystem> system) {
    // Outlives the lock below, so the old system is not torn down while gCurrentMutex is held.
    std::shared_ptr<IOKitSystem> replaced;
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    if (gCurrent == nullptr)
        gCurrent = new std::shared_ptr<IOKitSystem>();
    replaced = std::move(*gCurrent);
    *gCurrent = std::move(system);
}

// The insert reports whether the bundle identifier is new, so a second personality with the same
// identifier is ignored.
void IOKitSystem::LoadExtension(const IOPersonality& personality) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (loadedBundles_.insert(personality.bundleIdentifier).second)
        registry_.addPersonality(personality);
}

void IOKitSystem::PublishUsbDevices() {
    usb_.Synchronize();
}
