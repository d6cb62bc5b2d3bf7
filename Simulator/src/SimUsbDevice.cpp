/*
 * Plays the device end of a USB link: transfers from the host are matched with handlers or queued
 * IN data and end in a completion callback. OUT data is posted to the executor, where the
 * endpoint's handler runs and can answer through Send. Data from Send and waiting IN transfers
 * meet in Serve, which pairs them in order under mutex_; FinishAll completes the results after the
 * lock is released, so a completion may call back into the device. Connect and Disconnect each
 * raise generation_, which makes OUT data and After tasks posted earlier drop out.
 */
#include "SimUsbDevice.h"

#include <cstdio>
#include <string>

namespace Simulator {

using Usb::Bytes;
using Usb::UsbResult;
using Usb::UsbTransfer;
using Usb::UsbTransferCompletion;
using Usb::UsbTransferOutcome;

SimUsbDevice::SimUsbDevice(SimUsbFunction function, std::shared_ptr<SimTrace> trace,
                           std::string name)
    : function_(std::move(function)), trace_(std::move(trace)), name_(std::move(name)) {
    for (const Usb::UsbInterfaceInfo& interface : function_.configuration.interfaces) {
        for (const Usb::UsbEndpointInfo& endpoint : interface.endpoints) {
            if (endpoint.IsIn()) {
                // Serve takes a remainder by this size, so an endpoint that declares zero gets 512
                // instead.
                inEndpoints_[endpoint.address].maxPacketSize =
                    endpoint.maxPacketSize != 0 ? endpoint.maxPacketSize : 512;
            }
        }
    }
}

SimUsbDevice::~SimUsbDevice() = default;

Usb::UsbDeviceInfo SimUsbDevice::Describe() const {
    Usb::UsbDeviceInfo info = Usb::DeviceInfoFrom(function_.device, function_.configuration);
    // String indexes count from 1 and 0 means no string, so index 1 reads strings[0].
    const std::size_t serial = function_.device.serialNumberIndex;
    if (serial != 0 && serial <= function_.strings.size()) {
        info.serialNumber = function_.strings[serial - 1];
    }
    return info;
}

void SimUsbDevice::Trace(const std::string& event, const std::string& detail) {
    if (trace_) {
        TraceEntry entry;
        entry.device = name_;
        entry.event = event;
        entry.detail = detail;
        trace_->Record(std::move(entry));
    }
}

void SimUsbDevice::Connect() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
    }
    Trace("connect");
    // The reset is posted so that handlers see it on the same thread as OnOut. The generation is
    // raised first, so OUT data still waiting from before is skipped.
    executor_.Post([this] {
        for (const auto& handler : function_.outHandlers) {
            handler.second->OnReset();
        }
    });
}

void SimUsbDevice::Disconnect() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        for (auto& endpoint : inEndpoints_) {
            endpoint.second.pending.clear();
            endpoint.second.queued.clear();
            endpoint.second.offset = 0;
            endpoint.second.halted = false;
        }
        // A delayed completion first looks for its id in this set and returns if it is gone, so
        // clearing the set cancels them all. Like the pending IN transfers above, they end without
        // a callback.
        delayed_.clear();
    }
    Trace("disconnect");
    executor_.Post([this] {
        for (const auto& handler : function_.outHandlers) {
            handler.second->OnReset();
        }
    });
}

// Returns false for a request it does not support, which HandleControl turns into a stall.
bool SimUsbDevice::StandardRequest(const Usb::UsbSetup& setup, Bytes& in) {
    if (setup.requestType == Usb::kRecipientEndpoint &&
        setup.request == Usb::kRequestClearFeature && setup.value == Usb::kFeatureEndpointHalt) {
        return ClearHalt(static_cast<std::uint8_t>(setup.index));
    }
    if (setup.request == Usb::kRequestSetConfiguration && !setup.IsIn()) {
        // Accepts the one configuration or 0, which means unconfigured; the choice is not stored.
        return setup.value == 0 || setup.value == function_.configuration.value;
    }
    if (setup.request != Usb::kRequestGetDescriptor || !setup.IsIn()) {
        return false;
    }
    // The high byte is the descriptor type and the low byte its index: 0x0302 asks for string 2,
    // which is strings[1].
    const std::uint8_t type = setup.value >> 8;
    const std::uint8_t index = setup.value & 0xFF;
    if (type == Usb::kDescriptorDevice) {
        in = Usb::BuildDeviceDescriptor(function_.device);
    } else if (type == Usb::kDescriptorConfiguration && index == 0) {
        in = Usb::BuildConfigurationDescriptor(function_.configuration);
    } else if (type == Usb::kDescriptorString && index == 0) {
        in = Usb::BuildLanguageDescriptor();
    } else if (type == Usb::kDescriptorString && index <= function_.strings.size()) {
        in = Usb::BuildStringDescriptor(function_.strings[index - 1]);
    } else {
        return false;
    }
    return true;
}

void SimUsbDevice::HandleControl(const UsbTransfer& transfer, UsbTransferCompletion complete) {
    const Usb::UsbSetup& setup = transfer.setup;
    char detail[48];
    std::snprintf(detail, sizeof detail, "request=0x%02x/0x%02x value=0x%04x", setup.requestType,
                  setup.request, setup.value);
    Trace("control", detail);
    // Bits 5 and 6 of the request type are zero for standard requests and nonzero for class and
    // vendor ones.
    const bool standard = (setup.requestType & 0x60) == 0;
    if (!standard && function_.controlHandler) {
        // Handler requests run on the executor, so they never overlap OnOut. Standard requests are
        // answered on the caller's thread before Submit returns.
        executor_.Post([this, transfer, complete = std::move(complete)] {
            UsbTransferOutcome outcome;
            if (!function_.controlHandler->OnControl(transfer.setup, transfer.outData,
                                                     outcome.inData)) {
                outcome.result = UsbResult::Stall;
                outcome.inData.clear();
            }
            // The host may ask for less than the handler supplies, and must not receive more than
            // it asked for.
            if (outcome.inData.size() > transfer.inLength) {
                outcome.inData.resize(transfer.inLength);
            }
            outcome.actualLength = static_cast<std::uint32_t>(
                transfer.setup.IsIn() ? outcome.inData.size() : transfer.outData.size());
            complete(std::move(outcome));
        });
        return;
    }
    UsbTransferOutcome outcome;
    if (!standard || !StandardRequest(setup, outcome.inData)) {
        outcome.result = UsbResult::Stall;
        outcome.inData.clear();
    }
    if (outcome.inData.size() > transfer.inLength) {
        outcome.inData.resize(transfer.inLength);
    }
    outcome.actualLength = static_cast<std::uint32_t>(outcome.inData.size());
    complete(std::move(outcome));
}

void SimUsbDevice::Submit(UsbTransfer transfer, UsbTransferCompletion complete) {
    if (transfer.isControl) {
        HandleControl(transfer, std::move(complete));
        return;
    }
    if ((transfer.endpoint & Usb::kEndpointDirectionIn) == 0) {
        const auto handler = function_.outHandlers.find(transfer.endpoint);
        if (handler == function_.outHandlers.end()) {
            UsbTransferOutcome stall;
            stall.result = UsbResult::Stall;
            complete(std::move(stall));
            return;
        }
        const std::size_t size = transfer.outData.size();
        // Remembered at submission, so the posted task can tell whether the link was connected or
        // disconnected before its turn came.
        std::uint64_t generation = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            generation = generation_;
        }
        executor_.Post(
            [this, generation, data = std::move(transfer.outData), target = handler->second] {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (generation != generation_) {
                        return;
                    }
                }
                target->OnOut(data, *this);
            });
        UsbTransferOutcome done;
        done.actualLength = static_cast<std::uint32_t>(size);
        // Completion depends on the simulated link time alone, so the host may see an OUT transfer
        // finish before its handler has run.
        Finish(transfer.id, size, std::move(complete), std::move(done));
        return;
    }
    Ready ready;
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto endpoint = inEndpoints_.find(transfer.endpoint);
        known = endpoint != inEndpoints_.end();
        if (known) {
            // Joins the back of the queue even when data is ready, so transfers submitted earlier
            // are served first.
            endpoint->second.pending.push_back(
                {transfer.id, transfer.inLength, std::move(complete)});
            Serve(endpoint->second, ready);
        }
    }
    // The callback was moved only if the endpoint was found, so it is still usable here for the
    // stall.
    if (!known) {
        UsbTransferOutcome stall;
        stall.result = UsbResult::Stall;
        complete(std::move(stall));
        return;
    }
    FinishAll(ready);
}

// Call it without holding mutex_: Finish locks the mutex itself and may run the completion
// directly.
void SimUsbDevice::FinishAll(Ready& ready) {
    for (Served& item : ready) {
        // Read before the call below, which moves the outcome away.
        const std::size_t bytes = item.outcome.inData.size();
        Finish(item.id, bytes, std::move(item.complete), std::move(item.outcome));
    }
}

bool SimUsbDevice::ClearHalt(std::uint8_t endpointAddress) {
    // OUT endpoints keep no halt state here, so clearing one just reports whether the endpoint
    // exists.
    if ((endpointAddress & Usb::kEndpointDirectionIn) == 0) {
        return function_.outHandlers.count(endpointAddress) != 0;
    }
    Ready ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto endpoint = inEndpoints_.find(endpointAddress);
        if (endpoint == inEndpoints_.end()) {
            return false;
        }
        // Data queued during the halt is kept and goes to IN transfers once the halt is over.
        endpoint->second.halted = false;
        Serve(endpoint->second, ready);
    }
    FinishAll(ready);
    return true;
}

void SimUsbDevice::Halt(std::uint8_t endpointAddress) {
    Ready ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto endpoint = inEndpoints_.find(endpointAddress);
        if (endpoint == inEndpoints_.end()) {
            return;
        }
        endpoint->second.halted = true;
        Serve(endpoint->second, ready);
    }
    // Recorded before the stalls are delivered, so the halt comes ahead of anything the host does
    // in response to them.
    Trace("halt", "endpoint=" + std::to_string(endpointAddress));
    FinishAll(ready);
}

// Pairs queued IN data with waiting IN transfers; a halted endpoint stalls them instead.
void SimUsbDevice::Serve(InEndpoint& endpoint, Ready& ready) {
    // This empties the pending list of a halted endpoint, so the pairing loop below does not run
    // and the queued data stays.
    while (endpoint.halted && !endpoint.pending.empty()) {
        PendingIn waiting = std::move(endpoint.pending.front());
        endpoint.pending.pop_front();
        UsbTransferOutcome stall;
        stall.result = UsbResult::Stall;
        ready.push_back({waiting.id, std::move(waiting.complete), std::move(stall)});
    }
    while (!endpoint.pending.empty() && !endpoint.queued.empty()) {
        PendingIn waiting = std::move(endpoint.pending.front());
        endpoint.pending.pop_front();
        const Bytes& front = endpoint.queued.front();
        // One queued item can fill several IN transfers, with offset marking what has already
        // gone: 1000 bytes read in requests of 512 arrive as 512 and then 488.
        const std::size_t left = front.size() - endpoint.offset;
        const std::size_t count = std::min<std::size_t>(left, waiting.length);
        UsbTransferOutcome outcome;
        outcome.inData.assign(front.begin() + static_cast<std::ptrdiff_t>(endpoint.offset),
                              front.begin() + static_cast<std::ptrdiff_t>(endpoint.offset + count));
        outcome.actualLength = static_cast<std::uint32_t>(count);
        endpoint.offset += count;
        if (endpoint.offset == front.size()) {
            // A bulk transfer ends with a short packet or a full request. If the last piece fills
            // the request and the item is a multiple of the packet size, the host cannot tell that
            // it ended, so an empty item follows. With 512-byte packets, 1024 bytes read by a
            // 1024-byte request need one; a 2048-byte request comes back short and does not.
            // Testing count > 0 keeps an empty item from producing another. It is computed before
            // pop_front, which destroys front.
            const bool needsZeroLength =
                count > 0 && count == waiting.length && front.size() % endpoint.maxPacketSize == 0;
            endpoint.queued.pop_front();
            endpoint.offset = 0;
            if (needsZeroLength) {
                endpoint.queued.emplace_front();
            }
        }
        ready.push_back({waiting.id, std::move(waiting.complete), std::move(outcome)});
    }
}

void SimUsbDevice::Finish(std::uint64_t id, std::size_t bytes, UsbTransferCompletion complete,
                          UsbTransferOutcome outcome) {
    const std::uint64_t speed = linkSpeed_;
    // A speed of zero means no simulated delay, and empty transfers or stalls take no link time
    // either; both complete on the calling thread.
    if (speed == 0 || bytes == 0) {
        complete(std::move(outcome));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Registered before the task is posted, since a task that ran first would find no id and
        // drop the completion.
        delayed_.insert(id);
    }
    // The speed is in bytes per second and the result is rounded down: 1024 bytes at 40000000 take
    // 25 microseconds.
    const auto delay = std::chrono::microseconds(bytes * 1000000 / speed);
    executor_.PostAfter(
        delay, [this, id, complete = std::move(complete), outcome = std::move(outcome)]() mutable {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (delayed_.erase(id) == 0) {
                    return;
                }
            }
            complete(std::move(outcome));
        });
}

// True means the transfer was removed in time and its completion will not be called. False means
// the id is unknown, or the completion has run or is already on its way.
bool SimUsbDevice::Unlink(std::uint64_t transferId) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& endpoint : inEndpoints_) {
        auto& pending = endpoint.second.pending;
        for (auto waiting = pending.begin(); waiting != pending.end(); ++waiting) {
            if (waiting->id == transferId) {
                pending.erase(waiting);
                return true;
            }
        }
    }
    return delayed_.erase(transferId) != 0;
}

void SimUsbDevice::Send(std::uint8_t endpointAddress, Bytes transfer) {
    Ready ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto endpoint = inEndpoints_.find(endpointAddress);
        // Data for an unknown IN endpoint is dropped; otherwise it waits in the queue until the
        // host asks for it.
        if (endpoint == inEndpoints_.end()) {
            return;
        }
        endpoint->second.queued.push_back(std::move(transfer));
        Serve(endpoint->second, ready);
    }
    FinishAll(ready);
}

// Ties the task to the current connection: if Connect or Disconnect is called before it falls due,
// it is skipped.
void SimUsbDevice::After(std::chrono::microseconds delay, std::function<void()> task) {
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = generation_;
    }
    executor_.PostAfter(delay, [this, generation, task = std::move(task)] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (generation != generation_) {
                return;
            }
        }
        // Runs with mutex_ released, so the task may itself call Send, Halt or After.
        task();
    });
}

} // namespace Simulator
