/*
 * Represents a SCSI device in the registry and carries commands to its transport. withInquiry asks
 * the device for its identity and publishes the answer as properties, which drivers are then
 * matched against. After that, a client takes a task with GetSCSITask, fills it in, passes it to
 * SendCommand, reads the results from the same task and gives it back with ReleaseSCSITask. Task
 * counting and command execution use separate mutexes, so tasks can be taken or returned while a
 * command is running.
 */
#include "IOSCSIPeripheralDeviceNub.h"

#include "IOBufferMemoryDescriptor.h"

#include <algorithm>
#include <string>

const OSMetaClass IOSCSIPeripheralDeviceNub::gMetaClass("IOSCSIPeripheralDeviceNub",
                                                        &IOService::gMetaClass);

namespace {

bool IsSupportedCommandLength(std::size_t length) {
    return length == 6 || length == 10 || length == 12 || length == 16;
}

// A data command needs a prepared buffer at least as long as the requested count: 512 bytes into a
// 256-byte buffer is refused. A count of zero passes without a buffer.
bool IsSendable(const SCSITask& task) {
    if (!IsSupportedCommandLength(task.commandDescriptorBlock.size()))
        return false;
    switch (task.direction) {
    case kSCSIDataTransfer_NoDataTransfer:
        return true;
    case kSCSIDataTransfer_FromInitiatorToTarget:
    case kSCSIDataTransfer_FromTargetToInitiator:
        if (task.requestedTransferCount == 0)
            return true;
        return task.dataBuffer != nullptr && task.dataBuffer->isPrepared() &&
               task.requestedTransferCount <= task.dataBuffer->getLength();
    default:
        return false;
    }
}

constexpr std::uint8_t kInquiryLength = 36;
// The INQUIRY answer ends its product field here.
constexpr std::size_t kInquiryProductEnd = 32;

std::string InquiryText(const std::vector<std::uint8_t>& answer, std::size_t from, std::size_t to) {
    std::string text(answer.begin() + from, answer.begin() + to);
    // The explicit length 2 keeps the NUL in the set of trimmed characters. "ACME" followed by
    // four spaces becomes "ACME"; text that is all padding gives npos, and npos + 1 wraps to 0, so
    // everything is erased.
    text.erase(text.find_last_not_of(std::string(" \0", 2)) + 1);
    return text;
}

} // namespace

std::shared_ptr<IOSCSIPeripheralDeviceNub>
IOSCSIPeripheralDeviceNub::withInquiry(std::shared_ptr<SCSIDeviceTransport> transport,
                                       std::uint32_t timeoutMs) {
    if (transport == nullptr)
        return nullptr;
    SCSITransportRequest request;
    // INQUIRY command, with the allocation length in its fifth byte. It goes straight to the
    // transport because no nub exists yet to send it.
    request.commandDescriptorBlock = {0x12, 0, 0, 0, kInquiryLength, 0};
    request.direction = kSCSIDataTransfer_FromTargetToInitiator;
    request.buffer = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, kInquiryLength);
    request.requestedTransferCount = kInquiryLength;
    request.timeoutMs = timeoutMs;
    if (request.buffer == nullptr)
        return nullptr;
    const SCSITransportResult result = transport->Execute(request);
    // 36 bytes are requested, but 32 are enough, since the last field used below ends there.
    if (result.serviceResponse != kSCSIServiceResponse_TASK_COMPLETE ||
        result.status != kSCSITaskStatus_GOOD || result.transferredCount < kInquiryProductEnd)
        return nullptr;
    std::vector<std::uint8_t> answer(kInquiryLength);
    request.buffer->readBytes(0, answer.data(), answer.size());

    auto nub = std::make_shared<IOSCSIPeripheralDeviceNub>(std::move(transport));
    // The low five bits hold the device type, so 0x85 is published as 5.
    nub->setProperty("Peripheral Device Type", answer[0] & 0x1F, 8);
    nub->setProperty("Vendor Identification", InquiryText(answer, 8, 16).c_str());
    nub->setProperty("Product Identification", InquiryText(answer, 16, kInquiryProductEnd).c_str());
    return nub;
}

IOSCSIPeripheralDeviceNub::IOSCSIPeripheralDeviceNub(std::shared_ptr<SCSIDeviceTransport> transport,
                                                     std::size_t taskLimit)
    : transport_(std::move(transport)), taskLimit_(taskLimit) {}

// Returns null once the device is inactive or taskLimit_ tasks are out, so callers must check the
// result.
SCSITaskIdentifier IOSCSIPeripheralDeviceNub::GetSCSITask() {
    if (isInactive())
        return nullptr;
    std::lock_guard<std::mutex> lock(taskMutex_);
    if (outstandingTasks_ >= taskLimit_)
        return nullptr;
    ++outstandingTasks_;
    return std::make_shared<SCSITask>();
}

// Only the count is lowered here; the task object lives until its last holder drops it. The check
// for zero stops the count from wrapping.
void IOSCSIPeripheralDeviceNub::ReleaseSCSITask(const SCSITaskIdentifier& task) {
    if (task == nullptr)
        return;
    std::lock_guard<std::mutex> lock(taskMutex_);
    if (outstandingTasks_ > 0)
        --outstandingTasks_;
}

SCSIServiceResponse IOSCSIPeripheralDeviceNub::SendCommand(const SCSITaskIdentifier& task,
                                                           std::uint32_t timeoutMs) {
    if (task == nullptr)
        return kSCSIServiceResponse_SERVICE_DELIVERY_OR_TARGET_FAILURE;
    // Results are reset before any check, so a refused command cannot show the status or sense
    // data of an earlier one.
    task->serviceResponse = kSCSIServiceResponse_SERVICE_DELIVERY_OR_TARGET_FAILURE;
    task->status = kSCSITaskStatus_No_Status;
    task->realizedTransferCount = 0;
    task->autoSenseData.clear();
    if (isInactive() || transport_ == nullptr || !IsSendable(*task))
        return task->serviceResponse;

    SCSITransportRequest request;
    request.commandDescriptorBlock = task->commandDescriptorBlock;
    request.direction = task->direction;
    request.timeoutMs = timeoutMs;
    // A buffer left in the task from an earlier transfer is not passed on with a command that
    // moves no data.
    if (task->direction != kSCSIDataTransfer_NoDataTransfer) {
        request.buffer = task->dataBuffer;
        request.requestedTransferCount = task->requestedTransferCount;
    }
    SCSITransportResult result;
    {
        // One command at a time reaches the transport; other senders wait here.
        std::lock_guard<std::mutex> lock(sendMutex_);
        result = transport_->Execute(request);
    }
    task->serviceResponse = result.serviceResponse;
    task->status = result.status;
    // Caps what the transport reports: 600 bytes on a 512-byte request are recorded as 512.
    task->realizedTransferCount = std::min(result.transferredCount, request.requestedTransferCount);
    // Longer sense data is cut to the maximum a task may carry.
    const std::size_t senseSize = std::min(result.senseData.size(), kSCSITaskMaxSenseDataSize);
    task->autoSenseData.assign(result.senseData.begin(), result.senseData.begin() + senseSize);
    return task->serviceResponse;
}

std::size_t IOSCSIPeripheralDeviceNub::OutstandingTasks() const {
    std::lock_guard<std::mutex> lock(taskMutex_);
    return outstandingTasks_;
}
