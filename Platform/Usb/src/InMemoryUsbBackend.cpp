/*
 * Carries transfers between callers and gadgets within one process. Open claims a port and wraps
 * it in a handle, whose transfers go to the gadget's Submit and whose outcomes return to the
 * handle's waiter by transfer id. A connection ends through the handle's destructor or through
 * Unplug; whichever clears the connected flag calls Disconnect, so the gadget hears of it once.
 * The backend's mutex guards the port table and each port's mutex its connection state; the two
 * are never held together.
 */
#include "InMemoryUsbBackend.h"

#include "WaitingDeviceHandle.h"

#include <utility>

namespace Usb {

struct InMemoryUsbBackend::Port {
    std::shared_ptr<UsbGadget> gadget;
    std::mutex mutex;
    bool connected = false;
    // Weak, so the port does not keep a closed handle's waiter alive. It can still be empty while
    // connected is true, since Open claims the port before it makes the handle.
    std::weak_ptr<UsbTransferWaiter> connection;
};

namespace {

class InMemoryDeviceHandle : public WaitingDeviceHandle {
public:
    explicit InMemoryDeviceHandle(std::shared_ptr<InMemoryUsbBackend::Port> port)
        : port_(std::move(port)) {
        std::lock_guard<std::mutex> lock(port_->mutex);
        port_->connection = waiter();
    }
    ~InMemoryDeviceHandle() override {
        bool wasConnected = false;
        {
            std::lock_guard<std::mutex> lock(port_->mutex);
            // After Unplug the flag is already false, and a connection with another waiter is not
            // this handle's to end.
            wasConnected = port_->connected && port_->connection.lock() == waiter();
            if (wasConnected) {
                port_->connected = false;
                port_->connection.reset();
            }
        }
        // The waiter is marked removed before the gadget drops its transfers, since Disconnect
        // completes none of them.
        waiter()->Remove();
        if (wasConnected) {
            port_->gadget->Disconnect();
        }
    }

protected:
    // The gadget may hold the transfer past the caller's wait, so it gets its own bytes.
    bool StartTransfer(const OutgoingTransfer& transfer) override {
        if (waiter()->IsRemoved()) {
            return false;
        }
        // The gadget may keep the completion longer than the handle lives; a late outcome then
        // finds no waiter and is dropped.
        std::weak_ptr<UsbTransferWaiter> target = waiter();
        const std::uint64_t id = transfer.id;
        port_->gadget->Submit(transfer.Owned(), [target, id](UsbTransferOutcome outcome) {
            if (const auto waiting = target.lock()) {
                waiting->Complete(id, std::move(outcome));
            }
        });
        return true;
    }
    void TakeBack(std::uint64_t transferId) override {
        if (!waiter()->IsRemoved()) {
            port_->gadget->Unlink(transferId);
        }
    }

private:
    std::shared_ptr<InMemoryUsbBackend::Port> port_;
};

} // namespace

InMemoryUsbBackend::InMemoryUsbBackend() = default;

InMemoryUsbBackend::~InMemoryUsbBackend() {
    // The names are copied first because Unplug takes the same non-recursive mutex and erases from
    // the map being walked.
    std::vector<std::string> ports;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : ports_) {
            ports.push_back(entry.first);
        }
    }
    for (const std::string& port : ports) {
        Unplug(port);
    }
}

UsbResult InMemoryUsbBackend::ListDevices(std::vector<UsbDeviceInfo>& devices) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices.clear();
    for (const auto& entry : ports_) {
        // Runs under the table's lock, so a gadget must not call back into this bus from Describe.
        UsbDeviceInfo info = entry.second->gadget->Describe();
        info.id = entry.first;
        devices.push_back(std::move(info));
    }
    return UsbResult::Success;
}

UsbResult InMemoryUsbBackend::Open(const std::string& deviceId,
                                   std::unique_ptr<UsbDeviceHandle>& handle) {
    std::shared_ptr<Port> port;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = ports_.find(deviceId);
        if (found == ports_.end()) {
            return UsbResult::NotFound;
        }
        // The shared copy keeps the port alive if Unplug erases it from the table meanwhile.
        port = found->second;
    }
    {
        // Test and claim happen under one lock, so of two simultaneous calls one gets Busy.
        std::lock_guard<std::mutex> lock(port->mutex);
        if (port->connected) {
            return UsbResult::Busy;
        }
        port->connected = true;
    }
    port->gadget->Connect();
    handle = std::make_unique<InMemoryDeviceHandle>(port);
    return UsbResult::Success;
}

std::string InMemoryUsbBackend::Plug(std::shared_ptr<UsbGadget> gadget) {
    auto port = std::make_shared<Port>();
    port->gadget = std::move(gadget);
    std::lock_guard<std::mutex> lock(mutex_);
    // The counter only moves forward, so a gadget plugged in again gets a new name, such as
    // memory-2 after memory-1.
    const std::string name = "memory-" + std::to_string(nextPort_++);
    ports_[name] = std::move(port);
    return name;
}

void InMemoryUsbBackend::Unplug(const std::string& name) {
    std::shared_ptr<Port> port;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = ports_.find(name);
        if (found == ports_.end()) {
            return;
        }
        port = found->second;
        // Leaving the table comes first, so no later ListDevices or Open finds the port while its
        // connection is being closed.
        ports_.erase(found);
    }
    std::shared_ptr<UsbTransferWaiter> connection;
    bool wasConnected = false;
    {
        std::lock_guard<std::mutex> lock(port->mutex);
        wasConnected = port->connected;
        port->connected = false;
        connection = port->connection.lock();
        port->connection.reset();
    }
    if (connection) {
        connection->Remove();
    }
    if (wasConnected) {
        port->gadget->Disconnect();
    }
}

} // namespace Usb
