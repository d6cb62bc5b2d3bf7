#pragma once

#include "SimUsbFunction.h"
#include "SimulatedCamera.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Simulator {

// PTP over a pair of bulk endpoints, as the camera answers it in one mode: command
// containers on the OUT endpoint, a data container when the operation carries host data,
// then the camera's data container (if any) and response container on the IN endpoint.
class PtpCameraFunction : public SimEndpointHandler {
public:
    static constexpr std::uint8_t kBulkOut = 0x01;
    static constexpr std::uint8_t kBulkIn = 0x81;
    static constexpr std::uint8_t kInterruptIn = 0x82;

    PtpCameraFunction(std::weak_ptr<SimulatedCamera> camera, CameraMode mode);

    void OnOut(const Usb::Bytes& data, SimDeviceContext& device) override;
    void OnReset() override;

private:
    struct Answer {
        std::uint16_t code = 0x2001;
        std::vector<std::uint32_t> parameters;
        Usb::Bytes data;
        bool hasData = false;
        bool deliversHostData = false; // the host data is an IDCP message for the camera
    };

    void TakeContainers(const Usb::Bytes& bytes, SimDeviceContext& device);
    void TakeContainer(const std::uint8_t* container, std::size_t size, SimDeviceContext& device);
    void Execute(Usb::Bytes hostData, SimDeviceContext& device);
    Answer Handle(SimulatedCamera& camera, const Usb::Bytes& hostData);

    const std::weak_ptr<SimulatedCamera> camera_;
    const CameraMode mode_;
    Usb::Bytes stream_; // OUT bytes not yet a whole container
    std::uint64_t resets_ = 0;
    bool sessionOpen_ = false;
    std::uint32_t sessionId_ = 0;
    bool awaitingData_ = false;
    std::uint16_t operation_ = 0;
    std::uint32_t transactionId_ = 0;
    std::vector<std::uint32_t> parameters_;
    bool announced_ = false;
    std::uint32_t announcedLength_ = 0;
};

} // namespace Simulator
