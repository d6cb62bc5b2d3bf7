/*
 * Provides the driver for SCSI peripheral device type 0, the direct-access block devices, along
 * with the personality that makes the registry offer it.
 */
#include "IOSCSIPeripheralDeviceType00.h"

const OSMetaClass
    IOSCSIPeripheralDeviceType00::gMetaClass("IOSCSIPeripheralDeviceType00",
                                             &IOSCSIPrimaryCommandsDevice::gMetaClass);

IOPersonality IOSCSIPeripheralDeviceType00::SystemPersonality() {
    IOPersonality personality;
    personality.bundleIdentifier = "IOSCSIPeripheralDeviceType00";
    personality.providerClass = IOSCSIPeripheralDeviceNub::gMetaClass.getClassName();
    // Compared with the property that withInquiry sets from the device's answer.
    personality.matchProperties = {{"Peripheral Device Type", OSNumber::withNumber(0, 8)}};
    personality.makeDriver = [] { return std::make_shared<IOSCSIPeripheralDeviceType00>(); };
    return personality;
}
