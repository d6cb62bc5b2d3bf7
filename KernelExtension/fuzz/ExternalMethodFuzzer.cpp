// Plays a process calling the kernel extension's user client: every input is a device
// behaviour and a run of external-method calls with arbitrary selectors, counts, sizes,
// scalars and structure bytes, where a call may reuse the last buffer handle the kernel gave
// out. Every call must answer with one of the interface's codes and never write more than
// the room it was given; closing the connection must leave the driver free and every SCSI
// task given back.

#include "IOKitUser.h"
#include "IOLog.h"
#include "IORegistry.h"
#include "IOSCSIPeripheralDeviceNub.h"
#include "QUORDeviceType03.h"
#include "QUORDeviceType03Interface.h"
#include "RYXDeviceType00.h"
#include "RYXDeviceType00Client.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Aborting is what makes the fuzzer report the current input as a failure; the message tells which
// rule was broken.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "ExternalMethodFuzzer: %s\n", what);
        std::abort();
    }
}

// Decodes the fuzzer's input from front to back. Past the end it yields zeros instead of failing,
// so even a truncated input decodes to a complete call.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return position_ >= size_; }
    std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    std::uint64_t Number(int bytes) {
        std::uint64_t value = 0;
        // Little-endian: the bytes 0x34, 0x12 give 0x1234.
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t{Byte()} << (8 * i);
        return value;
    }
    Bytes Take(std::size_t count) {
        Bytes bytes(count, 0);
        // Copies only what is left; Take(5) with two bytes remaining returns those two and three
        // zeros.
        const std::size_t available = std::min(count, size_ - std::min(position_, size_));
        std::copy_n(data_ + position_, available, bytes.begin());
        position_ += available;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Answers every command the same way, chosen by the input.
class FuzzDevice : public SCSIDeviceTransport {
public:
    // Folds any byte into the kinds 0 to 4; 7 becomes 2, for instance.
    explicit FuzzDevice(std::uint8_t kind) : kind_(kind % 5) {}

    SCSITransportResult Execute(const SCSITransportRequest& request) override {
        SCSITransportResult result;
        // Kind 2 hands back the default result, with no status set and the buffer untouched.
        if (kind_ == 2)
            return result;
        result.serviceResponse = kSCSIServiceResponse_TASK_COMPLETE;
        result.status =
            kind_ == 0 || kind_ == 4 ? kSCSITaskStatus_GOOD : kSCSITaskStatus_CHECK_CONDITION;
        if (kind_ == 1 || kind_ == 3) {
            // Both kinds fail with sense data, but of very different length: 18 bytes with codes
            // at 12 and 13, or 4000 bytes with those left zero.
            result.senseData.assign(kind_ == 1 ? 18 : 4000, 0);
            result.senseData[2] = 0x09;
            if (kind_ == 1) {
                result.senseData[12] = 0x81;
                result.senseData[13] = 0x83;
            }
        }
        if (request.buffer != nullptr) {
            const Bytes data(request.requestedTransferCount, 0x5A);
            // Reads fill the caller's buffer with 0x5A and report what writeBytes returned; other
            // directions claim the full count without looking at the buffer.
            result.transferredCount = request.direction == kSCSIDataTransfer_FromTargetToInitiator
                                          ? request.buffer->writeBytes(0, data.data(), data.size())
                                          : request.requestedTransferCount;
        }
        return result;
    }

private:
    std::uint8_t kind_;
};

// The complete set of answers the fuzzer accepts. A new return code in the driver must be added
// here, or the first input that reaches it aborts.
bool IsInterfaceCode(IOReturn result) {
    switch (result) {
    case kIOReturnSuccess:
    case kQUORReturnBadArgument:
    case kIOReturnError:
    case kIOReturnNoMemory:
    case kIOReturnBadArgument:
    case kIOReturnExclusiveAccess:
    case kIOReturnUnsupported:
    case kIOReturnNotOpen:
    case kIOReturnNotReady:
    case kIOReturnNotAttached:
        return true;
    default:
        return false;
    }
}

// Where a structure input carries a buffer handle, and where an output answers with one.
int InputHandleOffset(std::uint32_t selector) {
    switch (selector) {
    case kQUORExecScsiVexa:
        return offsetof(DATAS_APP_TO_KERNEL, bufferHandle);
    case kQUORFillData:
    case kQUORFillDataA2K:
    case kQUORFillDataK2A:
        return 0;
    default:
        // A negative offset tells the caller that this selector's input has no handle to patch.
        return -1;
    }
}

int OutputHandleOffset(std::uint32_t selector) {
    switch (selector) {
    case kQUORExecScsiVexa:
        return offsetof(DATAS_KERNEL_TO_APP, bufferHandle);
    // The two prepare selectors give out a handle without taking one in, so they can supply the
    // handle that later calls reuse.
    case kQUORPrepareMemoryBlock:
    case kQUORFillData:
    case kQUORPrepareMemoryBlockVexa:
    case kQUORFillDataA2K:
    case kQUORFillDataK2A:
        return 0;
    default:
        return -1;
    }
}

using Client = com_quor_driver_dodudaDeviceInfo00UserClient;

// One decoded call. outRoom is the output size offered to the kernel, and patchHandle asks for the
// input's handle field to be replaced by the last handle received.
struct Call {
    std::uint32_t selector;
    std::vector<std::uint64_t> scalars;
    Bytes in;
    std::size_t outRoom;
    bool patchHandle;
};

// selector, shape (bit 7: the table's own sizes, bit 6: use the last handle, bits 0-1: the
// scalar count otherwise), then two 16-bit sizes unless the table's are used, a scalar and
// the structure bytes.
Call ReadCall(Reader& reader) {
    Call call;
    // The extra value lets one selector just past the table through, to exercise the rejection of
    // unknown selectors; the check below keeps it from indexing sMethods.
    call.selector = reader.Byte() % (kQUORNumberOfMethods + 1);
    const std::uint8_t shape = reader.Byte();
    std::size_t inSize;
    std::uint32_t scalarCount;
    if ((shape & 0x80) != 0 && call.selector < kQUORNumberOfMethods) {
        // Takes the counts and sizes that the dispatch row declares, so the call can get past the
        // size check and reach the method itself.
        const IOExternalMethodDispatch& row = Client::sMethods[call.selector];
        scalarCount = row.checkScalarInputCount;
        inSize = row.checkStructureInputSize;
        call.outRoom = row.checkStructureOutputSize;
    } else {
        // A shape of 0x42 lands here with two scalars, sizes from the input and the last handle
        // patched in.
        scalarCount = shape & 0x03;
        // The added 1 makes the maximum structure size itself reachable.
        inSize = reader.Number(2) % (kIOConnectMaxStructureSize + 1);
        call.outRoom = reader.Number(2) % (kIOConnectMaxStructureSize + 1);
    }
    call.patchHandle = (shape & 0x40) != 0;
    const std::uint64_t scalar = reader.Number(8);
    // All scalars share one value, and its eight bytes are consumed even when the count is zero.
    call.scalars.assign(scalarCount, scalar);
    call.in = reader.Take(inSize);
    return call;
}

} // namespace

// The client's start line would go to standard error on every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    IOLogSetSink([](const std::string&) {});
    return 0;
}

// Builds a new device, registry, nub and driver for each input, so no state carries over from one
// to the next. It then opens a connection, plays the calls, and checks after closing that nothing
// is still held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader reader(data, size);
    const auto device = std::make_shared<FuzzDevice>(reader.Byte());
    IORegistry registry;
    // The personality has to be registered before the nub, since registerService looks for a
    // driver at that moment.
    QUORDeviceType03::RegisterPersonality(registry);
    auto nub = std::make_shared<IOSCSIPeripheralDeviceNub>(device);
    nub->setProperty("Vendor Identification", "QUOR");
    nub->setProperty("Product Identification", "DSC-RX Camera");
    nub->setProperty("Peripheral Device Type", 0, 8);
    const auto driver = registry.registerService(nub, registry.getRoot());
    Require(driver != nullptr, "the driver did not take the camera's nub");
    const io_service_t service = IOObjectHandleFor(driver);
    io_connect_t connection = IO_OBJECT_NULL;
    Require(IOServiceOpen(service, mach_task_self(), 0, &connection) == kIOReturnSuccess,
            "the user client did not open");

    // Stays 0 until a call gives out a handle, so an earlier patched call sends 0.
    std::uint64_t lastHandle = 0;
    // The cap bounds the time a long input can take.
    for (int calls = 0; calls < 64 && !reader.AtEnd(); ++calls) {
        Call call = ReadCall(reader);
        const int inHandle = InputHandleOffset(call.selector);
        // The size test keeps the copy inside the input; a structure too short for the handle goes
        // out as it was read.
        if (call.patchHandle && inHandle >= 0 &&
            call.in.size() >= static_cast<std::size_t>(inHandle) + sizeof lastHandle)
            std::memcpy(call.in.data() + inHandle, &lastHandle, sizeof lastHandle);
        // One guard byte follows the offered room and must still be 0xC5 after the call. It also
        // keeps the buffer non-empty when the room is zero.
        Bytes out(call.outRoom + 1, 0xC5);
        std::size_t outSize = call.outRoom;
        const IOReturn result =
            IOConnectCallMethod(connection, call.selector, call.scalars.data(),
                                static_cast<std::uint32_t>(call.scalars.size()), call.in.data(),
                                call.in.size(), nullptr, nullptr, out.data(), &outSize);
        Require(IsInterfaceCode(result), "a call answered with a code outside the interface");
        Require(outSize <= call.outRoom && out[call.outRoom] == 0xC5,
                "a call wrote beyond the room it was given");
        const int outHandle = OutputHandleOffset(call.selector);
        // Only a successful call with enough output replaces the handle; otherwise the earlier one
        // stays in use.
        if (result == kIOReturnSuccess && outHandle >= 0 &&
            outSize >= static_cast<std::size_t>(outHandle) + sizeof lastHandle)
            std::memcpy(&lastHandle, out.data() + outHandle, sizeof lastHandle);
    }

    // Closing must come before the next two checks, because buffers and tasks left by the calls
    // may be held until then.
    Require(IOServiceClose(connection) == kIOReturnSuccess, "the connection did not close");
    Require(!driver->isOpen(), "the driver stayed held after its client closed");
    Require(nub->OutstandingTasks() == 0, "a SCSI task was not given back");
    nub->terminate();
    IOObjectRelease(service);
    return 0;
}
