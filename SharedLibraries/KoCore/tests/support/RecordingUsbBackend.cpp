/*
 * Wraps a USB backend so that tests can read what the host sent. Open puts a RecordingHandle
 * around the real device handle; it forwards each call and passes successful bulk-out bytes to
 * Record, which appends them to one stream. Containers cuts that stream into PTP containers on
 * demand, and DataOf filters them. The stream is shared by all handles opened here, so writes to
 * several devices end up in one sequence.
 */
#include "RecordingUsbBackend.h"

#include "UsbByteOrder.h"
#include "UsbDeviceHandle.h"

namespace {

// Little-endian header: length in bytes 0 to 3, type in 4 and 5, code in 6 and 7. Bytes 8 to 11
// hold the transaction id, which is not kept.
constexpr std::size_t kHeaderLength = 12;
constexpr std::uint16_t kDataContainer = 2;

class RecordingHandle : public Usb::UsbDeviceHandle {
public:
    RecordingHandle(std::unique_ptr<Usb::UsbDeviceHandle> device, RecordingUsbBackend& tap)
        : device_(std::move(device)), tap_(tap) {}

    Usb::UsbResult Control(const Usb::UsbSetup& setup, std::uint8_t* data, std::size_t& actual,
                           unsigned timeoutMs) override {
        return device_->Control(setup, data, actual, timeoutMs);
    }
    Usb::UsbResult Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                        std::size_t& actual, unsigned timeoutMs) override {
        const Usb::UsbResult result = device_->Bulk(endpoint, data, length, actual, timeoutMs);
        // The direction bit is clear for host-to-device endpoints. Only a successful transfer is
        // kept, and with the count actually moved, not the length asked for.
        if ((endpoint & Usb::kEndpointDirectionIn) == 0 && result == Usb::UsbResult::Success) {
            tap_.Record(data, actual);
        }
        return result;
    }
    void Cancel() override { device_->Cancel(); }
    bool IsRemoved() const override { return device_->IsRemoved(); }

private:
    std::unique_ptr<Usb::UsbDeviceHandle> device_;
    // Not owned: the backend must outlive every handle it opened.
    RecordingUsbBackend& tap_;
};

} // namespace

RecordingUsbBackend::RecordingUsbBackend(Usb::UsbBackend& bus) : bus_(bus) {}

Usb::UsbResult RecordingUsbBackend::ListDevices(std::vector<Usb::UsbDeviceInfo>& devices) {
    return bus_.ListDevices(devices);
}

Usb::UsbResult RecordingUsbBackend::Open(const std::string& deviceId,
                                         std::unique_ptr<Usb::UsbDeviceHandle>& handle) {
    std::unique_ptr<Usb::UsbDeviceHandle> device;
    const Usb::UsbResult result = bus_.Open(deviceId, device);
    if (result == Usb::UsbResult::Success) {
        // On failure the caller's handle is left untouched.
        handle = std::make_unique<RecordingHandle>(std::move(device), *this);
    }
    return result;
}

void RecordingUsbBackend::Record(const std::uint8_t* data, std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    written_.insert(written_.end(), data, data + length);
}

std::vector<RecordingUsbBackend::Container> RecordingUsbBackend::Containers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Container> containers;
    std::size_t offset = 0;
    // Offset never passes the end of the stream, so the unsigned subtraction cannot wrap.
    while (written_.size() - offset >= kHeaderLength) {
        const std::uint32_t length = Usb::GetLe32(&written_[offset]);
        // The length includes the header. A smaller value would give a reversed payload range, and
        // zero would never advance. A length beyond the stored bytes means the container is still
        // incomplete; a later call parses from the start again and finds it whole.
        if (length < kHeaderLength || written_.size() - offset < length) {
            break;
        }
        containers.push_back(
            Container{Usb::GetLe16(&written_[offset + 4]), Usb::GetLe16(&written_[offset + 6]),
                      std::vector<std::uint8_t>(written_.begin() + offset + kHeaderLength,
                                                written_.begin() + offset + length)});
        // A length of 20 at offset 0 gives 8 payload bytes and puts the next header at offset 20.
        offset += length;
    }
    return containers;
}

std::vector<std::vector<std::uint8_t>> RecordingUsbBackend::DataOf(std::uint16_t operation) const {
    std::vector<std::vector<std::uint8_t>> payloads;
    // Containers locks the mutex itself and returns a copy, so no lock may be taken here.
    for (const Container& container : Containers()) {
        if (container.type == kDataContainer && container.code == operation) {
            payloads.push_back(container.payload);
        }
    }
    return payloads;
}
