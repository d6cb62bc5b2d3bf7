/*
 * Carries the bulk-only transport's traffic over a USB device handle. Data goes through Transfer,
 * which picks the time-out and translates the result, while halts and resets go as control
 * requests on endpoint 0. ResetRecovery combines both kinds of request to bring the device and its
 * two pipes back into step.
 */
#include "UsbBulkOnlyPipes.h"

#include <vector>

namespace {

constexpr std::uint8_t kClassRequestToInterface = 0x21;
constexpr std::uint8_t kMassStorageReset = 0xFF;
// Requests on endpoint 0 are short, and a task without a time-out gets a bound of its own:
// no wait on the bus is unbounded.
constexpr unsigned kControlTimeoutMs = 5000;
constexpr unsigned kDefaultTransferTimeoutMs = 30000;

// A stall keeps its own status because the caller can clear it and go on; results without a case
// here become kError.
BulkPipeStatus StatusFor(Usb::UsbResult result) {
    switch (result) {
    case Usb::UsbResult::Success:
        return BulkPipeStatus::kOk;
    case Usb::UsbResult::Stall:
        return BulkPipeStatus::kStall;
    case Usb::UsbResult::Timeout:
        return BulkPipeStatus::kTimeout;
    default:
        return BulkPipeStatus::kError;
    }
}

} // namespace

UsbBulkOnlyPipes::UsbBulkOnlyPipes(std::shared_ptr<Usb::UsbDeviceHandle> device,
                                   std::uint8_t interfaceNumber, std::uint8_t bulkIn,
                                   std::uint8_t bulkOut)
    : device_(std::move(device)), interfaceNumber_(interfaceNumber), bulkIn_(bulkIn),
      bulkOut_(bulkOut) {}

BulkPipeResult UsbBulkOnlyPipes::Transfer(std::uint8_t endpoint, std::uint8_t* data,
                                          std::size_t length, std::uint32_t timeoutMs) {
    std::size_t actual = 0;
    // A time-out of 0 means the default of 30000 ms, not an endless wait.
    const Usb::UsbResult result = device_->Bulk(
        endpoint, data, length, actual, timeoutMs == 0 ? kDefaultTransferTimeoutMs : timeoutMs);
    // A failed transfer reports 0 bytes, even if the handle counted some before it failed.
    return {StatusFor(result), result == Usb::UsbResult::Success ? actual : 0};
}

BulkPipeResult UsbBulkOnlyPipes::BulkOut(const std::uint8_t* data, std::size_t length,
                                         std::uint32_t timeoutMs) {
    // The handle takes a mutable buffer for both directions; an OUT transfer only reads it.
    std::vector<std::uint8_t> copy(data, data + length);
    return Transfer(bulkOut_, copy.data(), copy.size(), timeoutMs);
}

BulkPipeResult UsbBulkOnlyPipes::BulkIn(std::uint8_t* data, std::size_t length,
                                        std::uint32_t timeoutMs) {
    return Transfer(bulkIn_, data, length, timeoutMs);
}

bool UsbBulkOnlyPipes::Control(const Usb::UsbSetup& setup) {
    std::size_t actual = 0;
    return device_->Control(setup, nullptr, actual, kControlTimeoutMs) == Usb::UsbResult::Success;
}

bool UsbBulkOnlyPipes::ClearHalt(BulkPipe pipe) {
    Usb::UsbSetup setup;
    setup.requestType = Usb::kRecipientEndpoint;
    setup.request = Usb::kRequestClearFeature;
    setup.value = Usb::kFeatureEndpointHalt;
    // The index is the endpoint address, direction bit included, so the halt is cleared on one
    // pipe alone.
    setup.index = pipe == BulkPipe::kIn ? bulkIn_ : bulkOut_;
    return Control(setup);
}

bool UsbBulkOnlyPipes::ResetRecovery() {
    Usb::UsbSetup reset;
    reset.requestType = kClassRequestToInterface;
    reset.request = kMassStorageReset;
    reset.index = interfaceNumber_;
    // The reset goes first, then the halts. The results are stored before they are combined, so a
    // failed step does not skip the later ones, as chaining the calls with && would.
    const bool wasReset = Control(reset);
    const bool inCleared = ClearHalt(BulkPipe::kIn);
    const bool outCleared = ClearHalt(BulkPipe::kOut);
    return wasReset && inCleared && outCleared;
}
