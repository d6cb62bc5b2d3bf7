#pragma once

#include "IOService.h"
#include "SCSIDeviceTransport.h"
#include "SCSITask.h"

#include <cstddef>
#include <memory>
#include <mutex>

// The registry's entry for one SCSI device (logical unit): its INQUIRY texts as the
// properties "Vendor Identification" and "Product Identification", its "Peripheral Device
// Type", and the tasks that drivers above it send to the device one at a time.
class IOSCSIPeripheralDeviceNub : public IOService {
public:
    static const OSMetaClass gMetaClass;
    static constexpr std::size_t kDefaultTaskLimit = 8;

    explicit IOSCSIPeripheralDeviceNub(std::shared_ptr<SCSIDeviceTransport> transport,
                                       std::size_t taskLimit = kDefaultTaskLimit);

    // Asks the device who it is (INQUIRY) and makes its nub with the answer's peripheral
    // device type and its vendor and product texts without their trailing blanks; nothing
    // when the device does not answer with at least the product field.
    static std::shared_ptr<IOSCSIPeripheralDeviceNub>
    withInquiry(std::shared_ptr<SCSIDeviceTransport> transport, std::uint32_t timeoutMs);

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }

    // Nothing once the device is gone or while the task limit is reached.
    SCSITaskIdentifier GetSCSITask();
    void ReleaseSCSITask(const SCSITaskIdentifier& task);
    // Sends the task to the device and records its outcome in it. A task whose command
    // block, direction or buffer do not fit together is not sent: delivery failure.
    SCSIServiceResponse SendCommand(const SCSITaskIdentifier& task, std::uint32_t timeoutMs);

    std::size_t OutstandingTasks() const;

private:
    const std::shared_ptr<SCSIDeviceTransport> transport_;
    const std::size_t taskLimit_;
    mutable std::mutex taskMutex_;
    std::size_t outstandingTasks_ = 0;
    std::mutex sendMutex_;
};
