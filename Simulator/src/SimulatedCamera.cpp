/*
 * Plays a USB camera that can join a gadget bus, leave it, and come back as another kind of
 * device. Plugging builds a fresh device from the current mode and gives its handler a weak
 * pointer to the camera, which hands out faults and queued messages. Host messages go to the peer,
 * whose answers wait in an outbox until popped. One mutex guards plug state, mode and faults, a
 * second one the outbox. Bus calls run with the first mutex released, and a generation counter
 * lets delayed jobs notice that the plug state has moved on.
 */
#include "SimulatedCamera.h"

#include "MassStorageCameraFunction.h"
#include "PtpCameraFunction.h"
#include "SimUsbDevice.h"

namespace Simulator {
namespace {

// Between answering the switch and leaving the bus, so the host reads the answer first.
constexpr auto kLeaveAfterSwitch = std::chrono::milliseconds(20);

// Operation 0 in the faults stands for the whole range from 0x9000 up, so 0x9001 matches and
// 0x1001 does not. Another value matches just that operation.
bool Matches(const CameraFaults& faults, std::uint16_t operation) {
    return faults.operation == 0 ? operation >= 0x9000 : operation == faults.operation;
}

} // namespace

const char* CameraModeName(CameraMode mode) {
    switch (mode) {
    case CameraMode::Mtp:
        return "mtp";
    case CameraMode::MassStorage:
        return "mass-storage";
    case CameraMode::Application:
        break;
    }
    return "application";
}

const char* MassStorageFaultName(CameraFaults::MassStorageFault fault) {
    using MassStorageFault = CameraFaults::MassStorageFault;
    switch (fault) {
    case MassStorageFault::Stall:
        return "stall";
    case MassStorageFault::PhaseError:
        return "phase-error";
    case MassStorageFault::WrongTag:
        return "wrong-tag";
    case MassStorageFault::WrongSignature:
        return "wrong-signature";
    case MassStorageFault::NoAnswer:
        return "no-answer";
    case MassStorageFault::None:
        break;
    }
    return "";
}

// The functions and delayed jobs rely on weak_from_this, which needs a shared owner, so a camera
// must be held by a shared_ptr.
std::shared_ptr<SimulatedCamera> SimulatedCamera::Create(CameraConfig config,
                                                         std::shared_ptr<SimTrace> trace,
                                                         std::shared_ptr<IdcpPeer> peer) {
    // The peer is called without null checks later on, so a missing one is replaced here. The
    // trace may stay null.
    if (!peer) {
        peer = std::make_shared<EchoIdcpPeer>();
    }
    return std::shared_ptr<SimulatedCamera>(
        new SimulatedCamera(std::move(config), std::move(trace), std::move(peer)));
}

// mode_ reads config_ because the parameter has been moved from by then; this needs config_ to be
// declared before mode_.
SimulatedCamera::SimulatedCamera(CameraConfig config, std::shared_ptr<SimTrace> trace,
                                 std::shared_ptr<IdcpPeer> peer)
    : config_(std::move(config)), trace_(std::move(trace)), peer_(std::move(peer)),
      mode_(config_.mode) {}

SimulatedCamera::~SimulatedCamera() {
    Unplug();
}

// Takes none of the camera's locks, so it can be called with or without them.
void SimulatedCamera::Trace(TraceEntry entry) {
    if (trace_) {
        entry.device = config_.serialNumber;
        trace_->Record(std::move(entry));
    }
}

SimUsbFunction SimulatedCamera::FunctionFor(CameraMode mode) {
    SimUsbFunction function;
    function.device.vendorId = config_.vendorId;
    function.device.productId =
        mode == CameraMode::Mtp ? config_.mtpProductId : config_.applicationProductId;
    function.device.bcdDevice = 0x0100;
    function.device.manufacturerIndex = 1;
    function.device.productIndex = 2;
    function.device.serialNumberIndex = 3;
    // The order must match the string indices above, which count from 1.
    function.strings = {config_.manufacturer, config_.product, config_.serialNumber};
    if (mode == CameraMode::MassStorage) {
        function.device.productId = config_.massStorageProductId;
        // One object serves both bulk-out data and control requests, so the two see the same
        // state.
        const auto disk = std::make_shared<MassStorageCameraFunction>(weak_from_this());
        function.configuration.interfaces.push_back(MassStorageCameraFunction::Interface());
        function.outHandlers[MassStorageCameraFunction::kBulkOut] = disk;
        function.controlHandler = disk;
        return function;
    }
    // Mtp and Application present the same still-image interface; they differ in product id and in
    // the mode passed to the handler.
    Usb::UsbInterfaceInfo still;
    still.interfaceClass = Usb::kClassStillImage;
    still.interfaceSubClass = 1;
    still.interfaceProtocol = 1;
    still.endpoints = {{PtpCameraFunction::kBulkOut, Usb::kTransferTypeBulk, 512},
                       {PtpCameraFunction::kBulkIn, Usb::kTransferTypeBulk, 512},
                       {PtpCameraFunction::kInterruptIn, Usb::kTransferTypeInterrupt, 8}};
    function.configuration.interfaces.push_back(still);
    function.outHandlers[PtpCameraFunction::kBulkOut] =
        std::make_shared<PtpCameraFunction>(weak_from_this(), mode);
    return function;
}

void SimulatedCamera::PlugInto(Usb::UsbGadgetBus& bus) {
    std::unique_lock<std::mutex> lock(mutex_);
    // An unplug still inside the bus has taken the port but not yet let the bus go.
    busIdle_.wait(lock, [this] { return busCalls_ == 0; });
    // Plugging a camera that already has a bus does nothing, even if it is another bus.
    if (bus_ != nullptr) {
        return;
    }
    bus_ = &bus;
    // Outlives an unplug, which clears bus_, so that PlugAgain can find the way back. The bus must
    // therefore still exist when PlugAgain is called.
    lastBus_ = &bus;
    PlugLocked(lock);
}

void SimulatedCamera::PlugAgain() {
    Usb::UsbGadgetBus* bus = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bus = lastBus_;
    }
    if (bus != nullptr) {
        PlugInto(*bus);
    }
}

// Expects the lock held and returns with it held, but releases it around the bus call and the
// trace. Callers must not assume that guarded state is unchanged afterwards.
void SimulatedCamera::PlugLocked(std::unique_lock<std::mutex>& lock) {
    ++plugGeneration_;
    auto device = std::make_shared<SimUsbDevice>(FunctionFor(mode_), trace_, config_.serialNumber);
    device->SetLinkSpeed(faults_.linkBytesPerSecond);
    device_ = device;
    Usb::UsbGadgetBus* bus = bus_;
    const CameraMode mode = mode_;
    // Counted before the lock is released, so that PlugInto and Unplug can wait until no thread is
    // inside the bus.
    ++busCalls_;
    lock.unlock();
    const std::string port = bus->Plug(device);
    lock.lock();
    EndBusCall();
    port_ = port;
    TraceEntry entry;
    entry.event = "plug";
    entry.detail = std::string("mode=") + CameraModeName(mode) + " port=" + port;
    lock.unlock();
    Trace(std::move(entry));
    lock.lock();
}

// Takes the device and port out of the camera under the lock, then leaves the bus without it. The
// device is returned so that the caller can let go of it after unlocking. bus_ is left alone: a
// mode switch still needs it, the other callers clear it.
std::shared_ptr<SimUsbDevice> SimulatedCamera::UnplugLocked(std::unique_lock<std::mutex>& lock) {
    ++plugGeneration_;
    std::shared_ptr<SimUsbDevice> device = std::move(device_);
    const std::string port = std::move(port_);
    port_.clear();
    Usb::UsbGadgetBus* bus = bus_;
    ++busCalls_;
    lock.unlock();
    if (bus != nullptr && !port.empty()) {
        bus->Unplug(port);
        TraceEntry entry;
        entry.event = "unplug";
        entry.detail = "port=" + port;
        Trace(std::move(entry));
    }
    // The peer may wait here for a worker thread, as TaskRunner does, so the lock stays released.
    // Messages are dropped after this call, which also catches those the peer queued while
    // stopping.
    peer_->OnCameraGone();
    DropWaitingMessages();
    lock.lock();
    EndBusCall();
    return device;
}

// Needs mutex_ held, as busCalls_ is guarded by it.
void SimulatedCamera::EndBusCall() {
    if (--busCalls_ == 0) {
        busIdle_.notify_all();
    }
}

void SimulatedCamera::Unplug() {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::shared_ptr<SimUsbDevice> device = UnplugLocked(lock);
    bus_ = nullptr;
    // A plug or unplug of the executor may still be inside the bus.
    busIdle_.wait(lock, [this] { return busCalls_ == 0; });
    lock.unlock(); // the device may be destroyed here, never on its own thread
}

// The port is stored after the bus has answered, so a plug still in progress counts as not
// plugged.
bool SimulatedCamera::IsPlugged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !port_.empty();
}

std::string SimulatedCamera::Port() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return port_;
}

CameraMode SimulatedCamera::Mode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}

// Replaces the whole set, including counts not yet used up. Link speed reaches a plugged device at
// once; a later one gets it in PlugLocked.
void SimulatedCamera::SetFaults(const CameraFaults& faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = faults;
    if (device_) {
        device_->SetLinkSpeed(faults.linkBytesPerSecond);
    }
}

// Uses up one fault per matching call, in fixed order. With busyAnswers 2 and missingResponses 1,
// four calls give Busy, Busy, NoResponse, None.
SimulatedCamera::Fault SimulatedCamera::TakeFault(std::uint16_t operation,
                                                  std::chrono::microseconds& delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the match test, so the delay also applies to operations that no fault is meant
    // for. 2 ms and 500 us add up to 2500 us.
    delay = std::chrono::milliseconds(faults_.delayPerTransactionMs) +
            std::chrono::microseconds(faults_.delayPerTransactionUs);
    if (!Matches(faults_, operation)) {
        return Fault::None;
    }
    if (faults_.unplugDuringTransaction) {
        faults_.unplugDuringTransaction = false;
        return Fault::Unplug;
    }
    if (faults_.busyAnswers > 0) {
        --faults_.busyAnswers;
        return Fault::Busy;
    }
    if (faults_.missingResponses > 0) {
        --faults_.missingResponses;
        return Fault::NoResponse;
    }
    if (faults_.zeroResponses > 0) {
        --faults_.zeroResponses;
        return Fault::ZeroResponse;
    }
    return Fault::None;
}

// Faults go before not-ready answers, and a call uses up one or the other. With one fault and one
// not-ready command, the first call returns the fault and the second sets notReady.
CameraFaults::MassStorageFault SimulatedCamera::TakeMassStorageFault(bool& notReady) {
    std::lock_guard<std::mutex> lock(mutex_);
    notReady = false;
    if (faults_.massStorageFaultCount > 0) {
        --faults_.massStorageFaultCount;
        return faults_.massStorageFault;
    }
    if (faults_.notReadyCommands > 0) {
        --faults_.notReadyCommands;
        notReady = true;
    }
    return CameraFaults::MassStorageFault::None;
}

void SimulatedCamera::DeliverFromHost(const Usb::Bytes& message) {
    TraceEntry entry;
    entry.event = "idcp-from-host";
    entry.length = static_cast<std::uint32_t>(message.size());
    Trace(std::move(entry));
    // No lock is held here, so the peer may call back into QueueMessage at once.
    peer_->OnHostMessage(message, *this);
}

void SimulatedCamera::QueueMessage(Usb::Bytes message) {
    TraceEntry entry;
    entry.event = "idcp-queued";
    entry.length = static_cast<std::uint32_t>(message.size());
    // Recorded before the message becomes visible, so the trace shows it queued before it is shown
    // going to the host.
    Trace(std::move(entry));
    std::lock_guard<std::mutex> lock(outboxMutex_);
    outbox_.push_back(std::move(message));
}

std::size_t SimulatedCamera::WaitingMessages() const {
    std::lock_guard<std::mutex> lock(outboxMutex_);
    return outbox_.size();
}

void SimulatedCamera::DropWaitingMessages() {
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(outboxMutex_);
        dropped = outbox_.size();
        outbox_.clear();
    }
    if (dropped != 0) {
        TraceEntry entry;
        entry.event = "idcp-dropped";
        // Counts messages here, not bytes as in the other outbox entries.
        entry.length = static_cast<std::uint32_t>(dropped);
        Trace(std::move(entry));
    }
}

// Leaves the message in place, and leaves length untouched when nothing waits.
bool SimulatedCamera::PeekMessage(std::uint32_t& length) const {
    std::lock_guard<std::mutex> lock(outboxMutex_);
    if (outbox_.empty()) {
        return false;
    }
    length = static_cast<std::uint32_t>(outbox_.front().size());
    return true;
}

bool SimulatedCamera::PopMessage(Usb::Bytes& message) {
    {
        std::lock_guard<std::mutex> lock(outboxMutex_);
        if (outbox_.empty()) {
            return false;
        }
        message = std::move(outbox_.front());
        outbox_.pop_front();
    }
    // Must run after outboxMutex_ is released. TaskRunner takes its own mutex here, and elsewhere
    // holds that mutex while queueing, so the opposite order could deadlock.
    peer_->OnMessageTaken();
    TraceEntry entry;
    entry.event = "idcp-to-host";
    entry.length = static_cast<std::uint32_t>(message.size());
    Trace(std::move(entry));
    return true;
}

// Remembers the current generation, so the job does nothing if the camera was plugged or unplugged
// before it ran.
void SimulatedCamera::UnplugSoon() {
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = plugGeneration_;
    }
    std::weak_ptr<SimulatedCamera> self = weak_from_this();
    executor_.Post([self, generation] {
        if (const auto camera = self.lock()) {
            std::unique_lock<std::mutex> lock(camera->mutex_);
            if (camera->plugGeneration_ == generation) {
                const auto device = camera->UnplugLocked(lock);
                camera->bus_ = nullptr;
                lock.unlock();
            }
        }
    });
}

// Switches in two delayed jobs: leave the bus, then return in the new mode after switchDelayMs.
// Starting at generation 5, the unplug makes it 6 and the second job plugs in only if it still
// finds 6.
void SimulatedCamera::SwitchMode(CameraMode mode) {
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = plugGeneration_;
    }
    TraceEntry entry;
    entry.event = "mode-switch";
    entry.detail = std::string("to=") + CameraModeName(mode);
    Trace(std::move(entry));
    std::weak_ptr<SimulatedCamera> self = weak_from_this();
    executor_.PostAfter(kLeaveAfterSwitch, [self, generation, mode] {
        const auto camera = self.lock();
        if (!camera) {
            return;
        }
        std::unique_lock<std::mutex> lock(camera->mutex_);
        if (camera->plugGeneration_ != generation) {
            return;
        }
        const auto old = camera->UnplugLocked(lock);
        camera->mode_ = mode;
        const std::uint64_t away = camera->plugGeneration_;
        lock.unlock();
        camera->executor_.PostAfter(
            std::chrono::milliseconds(camera->config_.switchDelayMs), [self, away] {
                const auto camera = self.lock();
                if (!camera) {
                    return;
                }
                std::unique_lock<std::mutex> lock(camera->mutex_);
                // An Unplug during the pause raises the generation and clears bus_, and the camera
                // then stays off the bus.
                if (camera->plugGeneration_ == away && camera->bus_ != nullptr) {
                    camera->PlugLocked(lock);
                }
            });
    });
}

} // namespace Simulator
