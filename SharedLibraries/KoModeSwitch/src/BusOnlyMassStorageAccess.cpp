/*
 * A mass-storage side without mass-storage cameras: the count is 0, an open finds no device, and
 * the calls that need an open one return kModeSwitchErrNotOpen. Listing the bus is the one call
 * with real work behind it. It lets CountDevice in KoModeSwitch compare its MTP count with what is
 * connected and so tell a busy camera.
 */
#include "KoMassStorageAccess.h"
#include "KoModeSwitch.h"
#include "UsbBackend.h"

namespace {

class BusOnlyMassStorageAccess : public KoMassStorageAccess {
public:
    explicit BusOnlyMassStorageAccess(Usb::UsbBackend& bus) : bus_(bus) {}

    XpError Initialize() override { return kXpErrSuccess; }
    XpError Finalize() override { return kXpErrSuccess; }
    XpError SetVidPid(const std::vector<KoVidPid>&) override { return kXpErrSuccess; }
    XpError GetDeviceCount(unsigned* count) override {
        if (count == nullptr) {
            return kXpErrMissingArgument;
        }
        *count = 0;
        return kXpErrSuccess;
    }
    // The caller's list is replaced only after the listing succeeds; on failure it keeps its old
    // content.
    XpError EnumerateDevice(std::vector<KoVidPid>& devices) override {
        std::vector<Usb::UsbDeviceInfo> listed;
        if (bus_.ListDevices(listed) != Usb::UsbResult::Success) {
            return kXpErrGeneric;
        }
        devices.clear();
        for (const Usb::UsbDeviceInfo& info : listed) {
            devices.emplace_back(info.vendorId, info.productId);
        }
        return kXpErrSuccess;
    }
    XpError OpenDevice() override { return kModeSwitchErrDeviceNotFound; }
    XpError CloseDevice() override { return kModeSwitchErrNotOpen; }
    XpError Unmount() override { return kModeSwitchErrNotOpen; }
    XpError ExecuteScsiCommandSend(const std::vector<std::uint8_t>&,
                                   const std::vector<std::uint8_t>&, unsigned,
                                   std::uint32_t*) override {
        return kModeSwitchErrNotOpen;
    }

private:
    // Held by reference and not owned, so the backend must outlive this object.
    Usb::UsbBackend& bus_;
};

} // namespace

std::shared_ptr<KoMassStorageAccess> CreateBusOnlyMassStorageAccess(Usb::UsbBackend& bus) {
    return std::make_shared<BusOnlyMassStorageAccess>(bus);
}
