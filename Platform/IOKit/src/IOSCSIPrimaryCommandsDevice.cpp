/*
 * Gives SCSI drivers a task-based command interface on top of the nub they are attached to. A
 * driver obtains a task, sets its command block, buffer, count and direction, sends it, then reads
 * status, transfer count and sense data before releasing it. The setters only store values in the
 * task; whether they fit together is checked by the nub when the command is sent. The nub is
 * looked up through the registry on each use, so these calls fail cleanly once the driver is
 * detached.
 */
#include "IOSCSIPrimaryCommandsDevice.h"

#include <algorithm>
#include <cstring>

const OSMetaClass IOSCSIPrimaryCommandsDevice::gMetaClass("IOSCSIPrimaryCommandsDevice",
                                                          &IOService::gMetaClass);

namespace {

// Shared body of the four overloads below. The array type fixes the length at compile time, and
// the nub later accepts exactly these sizes: 6, 10, 12 and 16 bytes.
template <std::size_t Length>
bool SetCdb(const SCSITaskIdentifier& task, const SCSICommandDescriptorBlock<Length>& cdb) {
    if (task == nullptr)
        return false;
    task->commandDescriptorBlock.assign(cdb.begin(), cdb.end());
    return true;
}

} // namespace

// Refuses a provider that is not a SCSI nub, since all commands go through one. A null provider
// fails the same cast.
bool IOSCSIPrimaryCommandsDevice::start(IOService* provider) {
    return dynamic_cast<IOSCSIPeripheralDeviceNub*>(provider) != nullptr &&
           IOService::start(provider);
}

// Null when there is no provider or it is of another class. The returned pointer keeps the nub
// alive for the duration of the caller's work.
std::shared_ptr<IOSCSIPeripheralDeviceNub> IOSCSIPrimaryCommandsDevice::nub() const {
    return std::dynamic_pointer_cast<IOSCSIPeripheralDeviceNub>(getProvider());
}

SCSITaskIdentifier IOSCSIPrimaryCommandsDevice::GetSCSITask() {
    const auto device = nub();
    return device == nullptr ? nullptr : device->GetSCSITask();
}

// Without a nub there is no count left to adjust, so the call does nothing.
void IOSCSIPrimaryCommandsDevice::ReleaseSCSITask(const SCSITaskIdentifier& task) {
    if (const auto device = nub())
        device->ReleaseSCSITask(task);
}

bool IOSCSIPrimaryCommandsDevice::SetCommandDescriptorBlock(
    const SCSITaskIdentifier& task, const SCSICommandDescriptorBlock<6>& cdb) {
    return SetCdb(task, cdb);
}

bool IOSCSIPrimaryCommandsDevice::SetCommandDescriptorBlock(
    const SCSITaskIdentifier& task, const SCSICommandDescriptorBlock<10>& cdb) {
    return SetCdb(task, cdb);
}

bool IOSCSIPrimaryCommandsDevice::SetCommandDescriptorBlock(
    const SCSITaskIdentifier& task, const SCSICommandDescriptorBlock<12>& cdb) {
    return SetCdb(task, cdb);
}

bool IOSCSIPrimaryCommandsDevice::SetCommandDescriptorBlock(
    const SCSITaskIdentifier& task, const SCSICommandDescriptorBlock<16>& cdb) {
    return SetCdb(task, cdb);
}

bool IOSCSIPrimaryCommandsDevice::SetDataBuffer(const SCSITaskIdentifier& task,
                                                std::shared_ptr<IOMemoryDescriptor> buffer) {
    if (task == nullptr)
        return false;
    // The task shares ownership of the buffer until it is replaced or the task goes away. Null is
    // accepted here and matters only if a data transfer is sent.
    task->dataBuffer = std::move(buffer);
    return true;
}

bool IOSCSIPrimaryCommandsDevice::SetRequestedDataTransferCount(const SCSITaskIdentifier& task,
                                                                std::uint64_t count) {
    if (task == nullptr)
        return false;
    task->requestedTransferCount = count;
    return true;
}

bool IOSCSIPrimaryCommandsDevice::SetDataTransferDirection(const SCSITaskIdentifier& task,
                                                           std::uint8_t direction) {
    // Rejects values above the last known direction, leaving the task's previous direction in
    // place.
    if (task == nullptr || direction > kSCSIDataTransfer_FromTargetToInitiator)
        return false;
    task->direction = direction;
    return true;
}

SCSIServiceResponse IOSCSIPrimaryCommandsDevice::SendCommand(const SCSITaskIdentifier& task,
                                                             std::uint32_t timeoutMs) {
    const auto device = nub();
    // The task is left untouched on this path, so its fields may still describe an earlier
    // command; go by the returned response.
    if (device == nullptr)
        return kSCSIServiceResponse_SERVICE_DELIVERY_OR_TARGET_FAILURE;
    return device->SendCommand(task, timeoutMs);
}

// A null task reads as having no status, just as the nub marks a task before sending it.
SCSITaskStatus IOSCSIPrimaryCommandsDevice::GetTaskStatus(const SCSITaskIdentifier& task) const {
    return task == nullptr ? kSCSITaskStatus_No_Status : task->status;
}

std::uint64_t
IOSCSIPrimaryCommandsDevice::GetRealizedDataTransferCount(const SCSITaskIdentifier& task) const {
    return task == nullptr ? 0 : task->realizedTransferCount;
}

std::size_t
IOSCSIPrimaryCommandsDevice::GetAutoSenseDataSize(const SCSITaskIdentifier& task) const {
    return task == nullptr ? 0 : task->autoSenseData.size();
}

bool IOSCSIPrimaryCommandsDevice::GetAutoSenseData(const SCSITaskIdentifier& task,
                                                   std::uint8_t* receivingBuffer,
                                                   std::size_t size) const {
    if (task == nullptr || receivingBuffer == nullptr || task->autoSenseData.empty())
        return false;
    // Copies the smaller of the two sizes: 18 bytes of sense data into an 8-byte buffer gives the
    // first 8 and still returns true. With a larger buffer the rest is not written, so use
    // GetAutoSenseDataSize for the valid length.
    std::memcpy(receivingBuffer, task->autoSenseData.data(),
                std::min(size, task->autoSenseData.size()));
    return true;
}
