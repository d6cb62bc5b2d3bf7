/*
 * Decides whether the driver takes a nub and runs single SCSI commands on it. Probing compares the
 * nub's vendor and product strings before the base class is asked. Both ways of running a command
 * borrow a task, set its command block, direction and buffer, send it, and then read status and
 * sense before the task goes back. Two scope guards return the task and complete the buffer, so
 * early returns need no cleanup of their own. The paths differ in who prepares the buffer:
 * execSCSI does it itself, while execSCSIVexa receives it prepared.
 */
#include "RYXDeviceType00.h"

#include "SenseData.h"

#include <cstring>
#include <string>

const OSMetaClass
    com_quor_driver_dodudaDeviceInfo00::gMetaClass("com_quor_driver_dodudaDeviceInfo00",
                                                   &IOSCSIPeripheralDeviceType00::gMetaClass);

namespace {

constexpr std::int32_t kProbeScoreBonus = 0x900;

// length is the number of characters compared and must match text without its terminator; a larger
// value would take in the terminator and turn the prefix test into a test for equality.
struct ProductPrefix {
    const char* text;
    std::size_t length;
};

// Products of the maker that stay with the system's own driver.
constexpr ProductPrefix kExcludedProducts[] = {
    {"Storage", 7},
    {"ZEMBRAK", 7},
    {"Mass Storage", 12},
    {"KVT-", 4},
};

// Compares whole strings, so a vendor property with trailing blanks would not match.
bool IsMakersVendor(const OSString* vendor) {
    return vendor != nullptr &&
           (vendor->isEqualTo("QUOR") || vendor->isEqualTo("Quor") || vendor->isEqualTo("YLDE"));
}

// A missing product name is not excluded: the vendor alone then decides.
bool IsExcludedProduct(const OSString* product) {
    if (product == nullptr)
        return false;
    for (const ProductPrefix& prefix : kExcludedProducts) {
        // Only the start of the name counts, and case matters: "KVT-200" matches "KVT-", but "Mass
        // Storage" does not match "Storage" and needs its own entry.
        if (std::strncmp(product->getCStringNoCopy(), prefix.text, prefix.length) == 0)
            return true;
    }
    return false;
}

// Null both when the property is missing and when it is not a string.
std::shared_ptr<OSString> StringProperty(const IOService& service, const char* key) {
    return std::dynamic_pointer_cast<OSString>(service.getProperty(key));
}

// Gives the task back on every way out.
class TaskLease {
public:
    // The lease may hold a null task, so callers test get() before using it.
    explicit TaskLease(IOSCSIPrimaryCommandsDevice& device)
        : device_(device), task_(device.GetSCSITask()) {}
    ~TaskLease() { device_.ReleaseSCSITask(task_); }
    // A copy would release the same task twice.
    TaskLease(const TaskLease&) = delete;
    TaskLease& operator=(const TaskLease&) = delete;

    const SCSITaskIdentifier& get() const { return task_; }

private:
    IOSCSIPrimaryCommandsDevice& device_;
    SCSITaskIdentifier task_;
};

// Completes a buffer the command used, on every way out.
class CompletionGuard {
public:
    // Create it only for a buffer that is already prepared, since the destructor completes it
    // unconditionally. Holding a shared pointer keeps the buffer alive until then.
    explicit CompletionGuard(std::shared_ptr<IOMemoryDescriptor> buffer)
        : buffer_(std::move(buffer)) {}
    ~CompletionGuard() {
        // Commands without a data phase pass no buffer.
        if (buffer_ != nullptr)
            buffer_->complete(kIODirectionOutIn);
    }
    CompletionGuard(const CompletionGuard&) = delete;
    CompletionGuard& operator=(const CompletionGuard&) = delete;

private:
    std::shared_ptr<IOMemoryDescriptor> buffer_;
};

// Length is a template argument because each command-block size is a type of its own; it must not
// exceed the 16 bytes of cdb.
template <std::size_t Length>
SCSICommandDescriptorBlock<Length> FirstBytes(const std::uint8_t (&cdb)[16]) {
    SCSICommandDescriptorBlock<Length> block{};
    std::memcpy(block.data(), cdb, Length);
    return block;
}

bool SetCommandBlock(IOSCSIPrimaryCommandsDevice& device, const SCSITaskIdentifier& task,
                     const std::uint8_t (&cdb)[16], std::uint32_t length) {
    // Turns the run-time length into one of the four block types. Another length, such as 8,
    // returns false and the command is not sent.
    switch (length) {
    case 6:
        return device.SetCommandDescriptorBlock(task, FirstBytes<6>(cdb));
    case 10:
        return device.SetCommandDescriptorBlock(task, FirstBytes<10>(cdb));
    case 12:
        return device.SetCommandDescriptorBlock(task, FirstBytes<12>(cdb));
    case 16:
        return device.SetCommandDescriptorBlock(task, FirstBytes<16>(cdb));
    default:
        return false;
    }
}

// The whole buffer is the data phase.
void SetBuffer(IOSCSIPrimaryCommandsDevice& device, const SCSITaskIdentifier& task,
               const std::shared_ptr<IOMemoryDescriptor>& buffer) {
    if (buffer == nullptr)
        return;
    device.SetDataBuffer(task, buffer);
    // The count comes from the descriptor's length, so a caller wanting a shorter transfer must
    // pass a descriptor of that length.
    device.SetRequestedDataTransferCount(task, buffer->getLength());
}

// Both parts are needed: a task can complete its service and still end with a status such as CHECK
// CONDITION.
bool IsTaskGood(SCSIServiceResponse response, SCSITaskStatus status) {
    return response == kSCSIServiceResponse_TASK_COMPLETE && status == kSCSITaskStatus_GOOD;
}

} // namespace

IOService* com_quor_driver_dodudaDeviceInfo00::probe(IOService* provider, std::int32_t* score) {
    std::int32_t ignored = 0;
    // Gives the code below a score to write to when the caller passed none.
    std::int32_t& probeScore = score != nullptr ? *score : ignored;
    const auto* nub = dynamic_cast<IOSCSIPeripheralDeviceNub*>(provider);
    // A missing vendor string rejects the nub. The temporary pointers live until the whole
    // condition has been evaluated, so the raw pointers stay valid during the calls.
    if (nub == nullptr || !IsMakersVendor(StringProperty(*nub, "Vendor Identification").get()) ||
        IsExcludedProduct(StringProperty(*nub, "Product Identification").get())) {
        probeScore = 0;
        return nullptr;
    }
    IOService* result = IOSCSIPeripheralDeviceType00::probe(provider, &probeScore);
    // Added on top of whatever the base class left in the score: 1000 becomes 3304.
    if (result != nullptr)
        probeScore += kProbeScoreBonus;
    return result;
}

IOReturn
com_quor_driver_dodudaDeviceInfo00::execSCSI(const command_descriptor* block,
                                             const std::shared_ptr<IOMemoryDescriptor>& buffer) {
    if (block == nullptr)
        return kQUORReturnBadArgument;
    const TaskLease task(*this);
    if (task.get() == nullptr)
        return kIOReturnError;
    if (!SetCommandBlock(*this, task.get(), block->cdb, block->cdbLength) ||
        !SetDataTransferDirection(task.get(), block->direction))
        return kIOReturnError;
    // Prepared only after the command block and direction were accepted, so the failures above
    // leave nothing to complete. A failed prepare returns before the guard exists.
    if (buffer != nullptr) {
        const IOReturn prepared = buffer->prepare(kIODirectionOutIn);
        if (prepared != kIOReturnSuccess)
            return prepared;
    }
    SenseData sense;
    SCSIServiceResponse response;
    SCSITaskStatus status;
    {
        // The inner scope ends the buffer's use before sense data is fetched, while the task is
        // still held.
        const CompletionGuard completion(buffer);
        SetBuffer(*this, task.get(), buffer);
        response = SendCommand(task.get(), block->timeout);
        status = GetTaskStatus(task.get());
    }
    sense.Fetch(*this, task.get());
    if (IsTaskGood(response, status))
        return kIOReturnSuccess;
    return sense.IsCameraNotReady() ? kIOReturnNotReady : kIOReturnError;
}

IOReturn
com_quor_driver_dodudaDeviceInfo00::execSCSIVexa(const DATAS_APP_TO_KERNEL* in,
                                                 const std::shared_ptr<IOMemoryDescriptor>& buffer,
                                                 DATAS_KERNEL_TO_APP* out) {
    // Comes before the argument checks because the caller has already prepared the buffer:
    // returning on a null argument or a missing task must complete it too. Being declared before
    // the lease, it also runs after the task is given back.
    const CompletionGuard completion(buffer);
    if (in == nullptr || out == nullptr)
        return kQUORReturnBadArgument;
    const TaskLease task(*this);
    if (task.get() == nullptr)
        return kIOReturnError;
    if (!SetCommandBlock(*this, task.get(), in->cdb, in->cdbLength) ||
        !SetDataTransferDirection(task.get(), in->direction))
        return kIOReturnError;
    SetBuffer(*this, task.get(), buffer);
    const SCSIServiceResponse response = SendCommand(task.get(), in->timeout);
    const SCSITaskStatus status = GetTaskStatus(task.get());
    SenseData sense;
    sense.Fetch(*this, task.get());
    // The reply is written only from here on; the earlier error returns leave it untouched.
    out->sense = sense.Value(status);
    out->result = IsTaskGood(response, status) ? kIOReturnSuccess : kIOReturnError;
    return kIOReturnSuccess;
}

std::shared_ptr<OSString> com_quor_driver_dodudaDeviceInfo00::getInquiryString(const char* field,
                                                                               int length) {
    if (field == nullptr || length < 1)
        return nullptr;
    std::string text;
    // Stops at length because the field need not end in a zero byte. "QUOR" padded with blanks to
    // 8 gives "QUOR", "Mass Storage" gives "Mass", and a leading blank gives an empty string, not
    // null.
    for (int i = 0; i < length && field[i] != '\0' && field[i] != ' '; ++i)
        text.push_back(field[i]);
    return std::make_shared<OSString>(std::move(text));
}
