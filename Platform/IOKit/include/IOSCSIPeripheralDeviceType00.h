#pragma once

#include "IORegistry.h"
#include "IOSCSIPrimaryCommandsDevice.h"

// The system's driver for SCSI block devices (peripheral device type 00), which takes every
// such nub that no better driver claims.
class IOSCSIPeripheralDeviceType00 : public IOSCSIPrimaryCommandsDevice {
public:
    static const OSMetaClass gMetaClass;

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }

    // The system's own personality for it: every nub of peripheral device type 00.
    static IOPersonality SystemPersonality();
};
