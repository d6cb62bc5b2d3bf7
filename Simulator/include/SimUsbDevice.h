#pragma once

#include "SimExecutor.h"
#include "SimTrace.h"
#include "SimUsbFunction.h"
#include "UsbGadget.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace Simulator {

// A simulated USB device: it answers the standard requests on endpoint 0 from its function's
// descriptors (GET_DESCRIPTOR, SET_CONFIGURATION), gives OUT transfers to the endpoint's
// handler, and serves IN transfers from what the handlers queued, in packets of the
// endpoint's size. A link speed, when set, delays each bulk transfer by its size.
class SimUsbDevice : public Usb::UsbGadget, public SimDeviceContext {
public:
    SimUsbDevice(SimUsbFunction function, std::shared_ptr<SimTrace> trace, std::string name);
    ~SimUsbDevice() override;

    Usb::UsbDeviceInfo Describe() const override;
    void Connect() override;
    void Submit(Usb::UsbTransfer transfer, Usb::UsbTransferCompletion complete) override;
    bool Unlink(std::uint64_t transferId) override;
    void Disconnect() override;

    void Send(std::uint8_t endpoint, Usb::Bytes transfer) override;
    void Halt(std::uint8_t endpoint) override;
    void After(std::chrono::microseconds delay, std::function<void()> task) override;

    // Bytes per second on the bulk endpoints; 0 is no limit.
    void SetLinkSpeed(std::uint64_t bytesPerSecond) { linkSpeed_ = bytesPerSecond; }

private:
    struct PendingIn {
        std::uint64_t id;
        std::uint32_t length;
        Usb::UsbTransferCompletion complete;
    };
    struct InEndpoint {
        std::uint16_t maxPacketSize = 512;
        std::deque<Usb::Bytes> queued; // whole transfers; an empty one is a zero-length packet
        std::size_t offset = 0;        // bytes of the front transfer already read
        std::deque<PendingIn> pending;
        bool halted = false;
    };
    struct Served {
        std::uint64_t id;
        Usb::UsbTransferCompletion complete;
        Usb::UsbTransferOutcome outcome;
    };
    using Ready = std::vector<Served>;

    void HandleControl(const Usb::UsbTransfer& transfer, Usb::UsbTransferCompletion complete);
    bool StandardRequest(const Usb::UsbSetup& setup, Usb::Bytes& in);
    bool ClearHalt(std::uint8_t endpoint);
    void Serve(InEndpoint& endpoint, Ready& ready);
    void Finish(std::uint64_t id, std::size_t bytes, Usb::UsbTransferCompletion complete,
                Usb::UsbTransferOutcome outcome);
    void FinishAll(Ready& ready);
    void Trace(const std::string& event, const std::string& detail = {});

    const SimUsbFunction function_;
    const std::shared_ptr<SimTrace> trace_;
    const std::string name_;
    std::atomic<std::uint64_t> linkSpeed_{0};

    mutable std::mutex mutex_;
    std::map<std::uint8_t, InEndpoint> inEndpoints_;
    std::set<std::uint64_t> delayed_; // completions waiting for the link
    std::uint64_t generation_ = 0;    // counts connections; stale tasks see a new number
    SimExecutor executor_;            // last: its thread ends before the members above go
};

} // namespace Simulator
