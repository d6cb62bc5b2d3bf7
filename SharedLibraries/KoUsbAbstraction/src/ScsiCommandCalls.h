#pragma once

#include "IOKitUser.h"
#include "QUORDeviceType03Interface.h"

#include <vector>

// One SCSI command with an optional host-to-device data phase through the user client: the
// data staged in a kernel buffer in pieces (selectors 12 and 13), then the command run
// (selector 11). False when a call fails or answers with another size than its structure's.
bool CallScsiCommand(io_connect_t connection, DATAS_APP_TO_KERNEL command,
                     const std::vector<unsigned char>* data, DATAS_KERNEL_TO_APP* reply);
