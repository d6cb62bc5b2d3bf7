#pragma once

#include "SimUsbFunction.h"
#include "SimulatedCamera.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Simulator {

// The camera as a SCSI disk over Bulk-Only Transport: command block wrappers on the OUT
// endpoint, then the host's data (if any), the camera's data and a status wrapper on the IN
// endpoint. It answers INQUIRY, TEST UNIT READY, REQUEST SENSE and the vendor mode switch
// into application mode, and on endpoint 0 the class's reset and maximum-LUN requests.
class MassStorageCameraFunction : public SimEndpointHandler, public SimControlHandler {
public:
    static constexpr std::uint8_t kBulkOut = 0x01;
    static constexpr std::uint8_t kBulkIn = 0x81;

    explicit MassStorageCameraFunction(std::weak_ptr<SimulatedCamera> camera);

    static Usb::UsbInterfaceInfo Interface();

    void OnOut(const Usb::Bytes& data, SimDeviceContext& device) override;
    void OnReset() override;
    bool OnControl(const Usb::UsbSetup& setup, const Usb::Bytes& out, Usb::Bytes& in) override;

private:
    struct Command {
        std::uint32_t tag = 0;
        std::uint32_t dataLength = 0;
        bool dataIn = false;
        Usb::Bytes cdb;
    };
    struct Answer {
        std::uint8_t status = 0;
        Usb::Bytes data;
    };

    void TakeWrapper(const Usb::Bytes& wrapper, SimDeviceContext& device);
    void Execute(const Usb::Bytes& hostData, SimDeviceContext& device);
    Answer Handle(SimulatedCamera& camera, const Usb::Bytes& hostData, bool notReady);
    Answer CheckCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);
    void SendStatus(SimDeviceContext& device, std::uint32_t residue, std::uint8_t status,
                    CameraFaults::MassStorageFault fault);

    const std::weak_ptr<SimulatedCamera> camera_;
    Command command_;
    bool awaitingData_ = false;
    Usb::Bytes hostData_;
    std::array<std::uint8_t, 3> sense_{}; // key, ASC, ASCQ of the last failed command
};

} // namespace Simulator
