// The selectors that run a SCSI command on the camera through the driver.

#include "RYXDeviceType00Client.h"

#include "StagingBufferTable.h"

#include <algorithm>

using Client = com_quor_driver_dodudaDeviceInfo00UserClient;

// The common path of the execSCSI and execSendData overloads. It makes a new kernel buffer of
// bufferSize bytes, puts the caller's data at its start, runs the command and, if copyBack is
// given, reads the buffer back even when the command failed.
IOReturn Client::runWithKernelBuffer(const command_descriptor& descriptor, const void* head,
                                     std::size_t headSize, std::size_t bufferSize, void* copyBack,
                                     std::size_t copyBackSize) {
    const IOReturn open = checkProviderOpen();
    if (open != kIOReturnSuccess)
        return open;
    const auto buffer = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, bufferSize);
    if (buffer == nullptr)
        return kIOReturnNoMemory;
    buffer->writeBytes(0, head, headSize);
    const IOReturn result = provider_->execSCSI(&descriptor, buffer);
    if (copyBack != nullptr)
        buffer->readBytes(0, copyBack, copyBackSize);
    return result;
}

IOReturn Client::execSCSI(const SCSI_COMMAND_DESC* in, SCSI_COMMAND_DATA* out) {
    return runWithKernelBuffer(in->descriptor, in->data, sizeof in->data, sizeof *out, out,
                               sizeof *out);
}

IOReturn Client::execSCSI(const SCSI_COMMAND_DESC2* in, SCSI_COMMAND_DATA2* out) {
    // The transfer buffer has this fixed size instead of the size of the answer; only the first
    // sizeof *out bytes of it are copied back.
    constexpr std::size_t kBufferSize = 8192;
    return runWithKernelBuffer(in->descriptor, in->data, sizeof in->data, kBufferSize, out,
                               sizeof *out);
}

IOReturn Client::execSCSI(const SCSI_COMMAND_DESC_EPO* in, _SCSI_COMMAND_DATA_EPO* out) {
    return runWithKernelBuffer(in->descriptor, in->data, sizeof in->data, sizeof *out, out,
                               sizeof *out);
}

IOReturn Client::execSendData(const SCSI_COMMAND_DESC_SENDDATA* in) {
    return runWithKernelBuffer(in->descriptor, in->data, sizeof in->data, sizeof in->data);
}

IOReturn Client::execSendData(const tagSCSI_COMMAND_DESC_SENDDATA2* in) {
    return runWithKernelBuffer(in->descriptor, in->data, sizeof in->data, sizeof in->data);
}

IOReturn Client::ExecScsiVexa(const DATAS_APP_TO_KERNEL* in, DATAS_KERNEL_TO_APP* out) {
    // No reply reads as a success, whatever way the call ends.
    out->result = kIOReturnError;
    const IOReturn open = checkProviderOpen();
    if (open != kIOReturnSuccess)
        return open;

    std::shared_ptr<IOBufferMemoryDescriptor> buffer;
    switch (in->direction) {
    case kQUORDirectionNone:
        break;
    case kQUORDirectionHostToDevice:
        // Handle 0 means a command without data and goes on with no buffer; any other handle must
        // be in the table.
        if (in->bufferHandle != 0) {
            // Take and not Find: once removed, the buffer cannot be filled, released or sent a
            // second time by another thread, and a second call with the same handle gets a
            // bad-argument answer.
            buffer = buffers_->Take(in->bufferHandle);
            if (buffer == nullptr)
                return kQUORReturnBadArgument;
        }
        break;
    case kQUORDirectionDeviceToHost:
        buffer = buffers_->Make(in->transferLength, kIOMemoryKernelUserShared);
        if (buffer == nullptr)
            return kQUORReturnBadArgument;
        break;
    default:
        return kQUORReturnBadArgument;
    }
    if (buffer != nullptr) {
        // Prepared before it is entered, so a failure here leaves nothing in the table to remove.
        const IOReturn prepared = buffer->prepare(kIODirectionOutIn);
        if (prepared != kIOReturnSuccess)
            return prepared;
    }
    if (in->direction == kQUORDirectionDeviceToHost) {
        // Entered before the command is sent, so a full table refuses the call while nothing has
        // reached the camera. The prepare is undone here because no command will follow.
        out->bufferHandle = buffers_->Enter(buffer);
        if (out->bufferHandle == 0) {
            buffer->complete(kIODirectionOutIn);
            return kQUORReturnBadArgument;
        }
    }
    // The command's own outcome travels in out->result and out->sense. The return value only says
    // that the command was handed to the driver.
    provider_->execSCSIVexa(in, buffer, out);
    return kIOReturnSuccess;
}
