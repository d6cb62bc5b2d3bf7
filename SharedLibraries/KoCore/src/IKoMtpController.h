#pragma once

#include <vector>

#include "KoVidPid.h"
#include "XpError.h"
#include "XpSharedPtr.h"

// The camera request controller as the download sequence uses it: requests are queued and
// carried out one at a time on the controller's own thread, whose outcomes come back later
// through IMtpControllerCallback on that thread. The synchronous forms wait for their
// request; they must not be called from that thread.
class IKoMtpController {
public:
    virtual ~IKoMtpController() {}

    // Starts the thread; false when it could not be started.
    virtual bool Start() = 0;
    // Stops the thread and waits for it; the thread closes the camera as it ends.
    virtual XpError RequestStopAndWaitUntilDone() = 0;

    // Replaces the supported-device list that the count and the open select cameras by.
    virtual XpError SetVidPid(const KoVidPidInfoList& list) = 0;

    virtual XpError CountDevice(KoUsbMode mask) = 0;
    virtual XpError ExecSwitch() = 0;
    virtual XpError CheckExclusiveApplications() = 0;
    virtual XpError OpenDevice() = 0;
    virtual XpError CloseDevice() = 0;
    virtual XpError SendMessage(XpSharedPtr<std::vector<unsigned char>> message) = 0;

    virtual XpError OpenDevice_sync() = 0;
    virtual XpError CloseDevice_sync() = 0;
    virtual XpError SendMessage_sync(XpSharedPtr<std::vector<unsigned char>> message) = 0;
};
