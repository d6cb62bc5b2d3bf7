/*
 * Forwards the mass-storage interface to KoUsbAbstraction and keeps no state of its own, so
 * instances share whatever that side holds. KoModeSwitch creates one through
 * CreateUsbMassStorageAccess when no other access was set.
 */
#include "KoMassStorageAccess.h"
#include "KoUsbAbstraction.h"

namespace {

class UsbMassStorageAccess : public KoMassStorageAccess {
public:
    XpError Initialize() override { return KoUsbAbstraction::Initialize(); }
    XpError Finalize() override { return KoUsbAbstraction::Finalize(); }
    XpError SetVidPid(const std::vector<KoVidPid>& vidPid) override {
        return KoUsbAbstraction::SetVidPid(vidPid);
    }
    XpError GetDeviceCount(unsigned* count) override {
        return KoUsbAbstraction::GetDeviceCount(count);
    }
    XpError EnumerateDevice(std::vector<KoVidPid>& devices) override {
        // Cleared first, so the caller's old entries are gone even when the enumeration fails.
        devices.clear();
        return KoUsbAbstraction::EnumerateDevice(&devices);
    }
    XpError OpenDevice() override { return KoUsbAbstraction::OpenDevice(); }
    XpError CloseDevice() override { return KoUsbAbstraction::CloseDevice(); }
    XpError Unmount() override { return KoUsbAbstraction::Unmount(); }
    XpError ExecuteScsiCommandSend(const std::vector<std::uint8_t>& cdb,
                                   const std::vector<std::uint8_t>& data, unsigned timeoutMs,
                                   std::uint32_t* sense) override {
        KoUsbAbstraction::ScsiRsp response;
        const XpError result = KoUsbAbstraction::ExecuteScsiCommandSend(
            KoUsbAbstraction::ScsiCmd{cdb, timeoutMs}, &data, &response);
        // The sense is handed over whatever the result, and a caller that does not need it may
        // pass null.
        if (sense != nullptr)
            *sense = response.sense;
        return result;
    }
};

} // namespace

std::shared_ptr<KoMassStorageAccess> CreateUsbMassStorageAccess() {
    return std::make_shared<UsbMassStorageAccess>();
}
