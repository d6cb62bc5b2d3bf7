#pragma once

#include "IOMemoryDescriptor.h"
#include "IOSCSIPeripheralDeviceType00.h"
#include "OSObject.h"
#include "QUORDeviceType03Interface.h"

#include <cstdint>
#include <memory>

// The SCSI pass-through driver: takes the nub of a camera whose mass-storage interface
// reports the maker's vendor identification, and runs any command block on it for the
// user client.
class com_quor_driver_dodudaDeviceInfo00 : public IOSCSIPeripheralDeviceType00 {
public:
    static const OSMetaClass gMetaClass;

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }

    // The driver itself or nothing; a score of 0 when the nub is not the maker's or is one
    // of the products left to the system's driver, the base score plus 2304 when taken.
    IOService* probe(IOService* provider, std::int32_t* score) override;

    // 0; kIOReturnNotReady for the camera's not-ready sense; kIOReturnError for any other
    // failure, a command-block length other than 6, 10, 12 or 16, or an unknown direction;
    // kQUORReturnBadArgument without a block.
    IOReturn execSCSI(const command_descriptor* block,
                      const std::shared_ptr<IOMemoryDescriptor>& buffer);
    // Runs the command and puts its result and sense value into the reply; 0 once a task
    // ran, kIOReturnError when none could be had or the block cannot be sent. The buffer,
    // when given, has been prepared by the caller and is completed here.
    IOReturn execSCSIVexa(const DATAS_APP_TO_KERNEL* in,
                          const std::shared_ptr<IOMemoryDescriptor>& buffer,
                          DATAS_KERNEL_TO_APP* out);

    // An INQUIRY text field up to its first blank; nothing without a field or length.
    static std::shared_ptr<OSString> getInquiryString(const char* field, int length);
};
