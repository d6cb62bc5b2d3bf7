#pragma once

#include "IOMemoryDescriptor.h"
#include "IOSCSIPeripheralDeviceNub.h"
#include "IOService.h"
#include "SCSITask.h"

#include <cstdint>
#include <memory>

// Base of the drivers of SCSI devices: the task calls a driver makes on the nub it was
// started on. Every call takes the task the driver got from GetSCSITask.
class IOSCSIPrimaryCommandsDevice : public IOService {
public:
    static const OSMetaClass gMetaClass;

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }

    // Only on a nub.
    bool start(IOService* provider) override;

    // Nothing when the device is gone or no task is free.
    SCSITaskIdentifier GetSCSITask();
    void ReleaseSCSITask(const SCSITaskIdentifier& task);

    bool SetCommandDescriptorBlock(const SCSITaskIdentifier& task,
                                   const SCSICommandDescriptorBlock<6>& cdb);
    bool SetCommandDescriptorBlock(const SCSITaskIdentifier& task,
                                   const SCSICommandDescriptorBlock<10>& cdb);
    bool SetCommandDescriptorBlock(const SCSITaskIdentifier& task,
                                   const SCSICommandDescriptorBlock<12>& cdb);
    bool SetCommandDescriptorBlock(const SCSITaskIdentifier& task,
                                   const SCSICommandDescriptorBlock<16>& cdb);
    bool SetDataBuffer(const SCSITaskIdentifier& task, std::shared_ptr<IOMemoryDescriptor> buffer);
    bool SetRequestedDataTransferCount(const SCSITaskIdentifier& task, std::uint64_t count);
    // Only the three directions SCSI knows.
    bool SetDataTransferDirection(const SCSITaskIdentifier& task, std::uint8_t direction);

    SCSIServiceResponse SendCommand(const SCSITaskIdentifier& task, std::uint32_t timeoutMs);
    SCSITaskStatus GetTaskStatus(const SCSITaskIdentifier& task) const;
    std::uint64_t GetRealizedDataTransferCount(const SCSITaskIdentifier& task) const;
    // How many bytes of sense data the task holds.
    std::size_t GetAutoSenseDataSize(const SCSITaskIdentifier& task) const;
    // Copies at most size bytes of the task's sense data; false when it holds none.
    bool GetAutoSenseData(const SCSITaskIdentifier& task, std::uint8_t* receivingBuffer,
                          std::size_t size) const;

private:
    std::shared_ptr<IOSCSIPeripheralDeviceNub> nub() const;
};
