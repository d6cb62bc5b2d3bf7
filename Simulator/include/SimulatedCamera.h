#pragma once

#include "IdcpPeer.h"
#include "SimExecutor.h"
#include "SimTrace.h"
#include "SimUsbFunction.h"
#include "UsbGadget.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace Simulator {

class SimUsbDevice;

enum class CameraMode {
    Mtp,         // a PTP camera; takes the mode-switch operation
    Application, // the application-transfer mode: IDCP over the vendor operations
    MassStorage, // a SCSI disk over Bulk-Only Transport; takes the vendor mode-switch command
};

const char* CameraModeName(CameraMode mode);

struct CameraConfig {
    std::string serialNumber = "KX00000001";
    std::uint16_t vendorId = 0x3A10;
    std::uint16_t mtpProductId = 0x0101;
    std::uint16_t applicationProductId = 0x0103;
    std::uint16_t massStorageProductId = 0x0102;
    std::string scsiVendor = "KORVEX";         // INQUIRY's vendor text (8 bytes on the wire)
    std::string scsiProduct = "Korvex Camera"; // INQUIRY's product text (16 bytes)
    std::string manufacturer = "Korvex";
    std::string product = "Korvex Camera";
    CameraMode mode = CameraMode::Mtp;
    unsigned switchDelayMs = 200; // from leaving the bus to coming back in the new mode
};

// Faults on request. Counted faults apply to the next matching operations, in this order:
// busy answers (0xA489, the operation is not carried out), missing responses (nothing is
// answered), responses with code 0 (carried out, answered 0).
struct CameraFaults {
    std::uint16_t operation = 0; // the operation they apply to; 0: every vendor operation
    unsigned busyAnswers = 0;
    unsigned missingResponses = 0;
    unsigned zeroResponses = 0;
    bool unplugDuringTransaction = false; // the next matching command unplugs the camera
    unsigned delayPerTransactionMs = 0;   // before every answer
    unsigned delayPerTransactionUs = 0;   // added to it, for a link's latency
    std::uint64_t linkBytesPerSecond = 0; // 0: no limit
    // Mass storage: the next `massStorageFaultCount` commands other than REQUEST SENSE are
    // answered with `massStorageFault`; before that, the next `notReadyCommands` commands
    // fail with the camera's not-ready sense.
    enum class MassStorageFault {
        None,
        Stall,          // the IN endpoint halts instead of the data; then a failed status
        PhaseError,     // a status wrapper with status 2
        WrongTag,       // a status wrapper for another command
        WrongSignature, // a status wrapper without its signature
        NoAnswer,       // no data, no status wrapper
    };
    MassStorageFault massStorageFault = MassStorageFault::None;
    unsigned massStorageFaultCount = 0;
    unsigned notReadyCommands = 0;
};

// "stall", "phase-error", "wrong-tag", "wrong-signature", "no-answer"; "" for None.
const char* MassStorageFaultName(CameraFaults::MassStorageFault fault);

// The simulated camera: one physical camera that shows up on a bus in its current mode,
// speaks PTP over the still-image class's bulk endpoints (sessions, the vendor operations
// that carry IDCP messages, the mode switch) and re-enumerates in application mode, with
// the same serial number, after a switch. Everything it sees goes to the trace. Leaving
// the bus loses the messages waiting for the host and ends what its IDCP peer was doing.
class SimulatedCamera : public IdcpCameraOutbox,
                        public std::enable_shared_from_this<SimulatedCamera> {
public:
    static std::shared_ptr<SimulatedCamera> Create(CameraConfig config,
                                                   std::shared_ptr<SimTrace> trace,
                                                   std::shared_ptr<IdcpPeer> peer = nullptr);
    ~SimulatedCamera() override;

    // Shows up on `bus` (which must outlive the camera or its Unplug) in the current mode.
    void PlugInto(Usb::UsbGadgetBus& bus);
    // Leaves the bus; a switch in progress is abandoned. Once it returns, no thread of the
    // camera calls the bus any more.
    void Unplug();
    // After an unplug: back on the bus it was last plugged into, which must still exist.
    void PlugAgain();
    bool IsPlugged() const;
    // The bus port while plugged, else empty.
    std::string Port() const;
    CameraMode Mode() const;
    const CameraConfig& Config() const { return config_; }

    void SetFaults(const CameraFaults& faults);

    void QueueMessage(Usb::Bytes message) override;
    std::size_t WaitingMessages() const override;
    void DropWaitingMessages() override;

    // Used by the camera's PTP handler, on its device thread.
    enum class Fault {
        None,
        Busy,
        NoResponse,
        ZeroResponse,
        Unplug
    };
    Fault TakeFault(std::uint16_t operation, std::chrono::microseconds& delay);
    // Used by the mass-storage handler for each command other than REQUEST SENSE.
    CameraFaults::MassStorageFault TakeMassStorageFault(bool& notReady);
    void DeliverFromHost(const Usb::Bytes& message);
    bool PeekMessage(std::uint32_t& length) const;
    bool PopMessage(Usb::Bytes& message);
    void SwitchMode(CameraMode mode);
    void UnplugSoon();
    void Trace(TraceEntry entry) override;

private:
    SimulatedCamera(CameraConfig config, std::shared_ptr<SimTrace> trace,
                    std::shared_ptr<IdcpPeer> peer);
    SimUsbFunction FunctionFor(CameraMode mode);
    void PlugLocked(std::unique_lock<std::mutex>& lock);
    std::shared_ptr<SimUsbDevice> UnplugLocked(std::unique_lock<std::mutex>& lock);
    void EndBusCall(); // with the lock held

    const CameraConfig config_;
    const std::shared_ptr<SimTrace> trace_;
    const std::shared_ptr<IdcpPeer> peer_;

    mutable std::mutex mutex_;
    CameraMode mode_;
    CameraFaults faults_;
    Usb::UsbGadgetBus* bus_ = nullptr;
    Usb::UsbGadgetBus* lastBus_ = nullptr;
    std::string port_;
    std::shared_ptr<SimUsbDevice> device_;
    std::uint64_t plugGeneration_ = 0; // a later plug or unplug cancels a pending re-plug
    unsigned busCalls_ = 0;            // calls into the bus made without the lock
    std::condition_variable busIdle_;
    mutable std::mutex outboxMutex_;
    std::deque<Usb::Bytes> outbox_;
    SimExecutor executor_; // plug and unplug run here, off the device's own thread
};

} // namespace Simulator
