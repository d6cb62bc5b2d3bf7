#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "IKoCoreControllerCallback.h"
#include "XpError.h"
#include "XpString.h"
#include "XpSystemInfo.h"

// A platform component that camera access needs and that is missing.
struct RequiredComponent {
    std::uint32_t componentType = 0; // 0: the media component
};

// The core controller as its owner sees it. Every operation returns a result code (0 is
// success). Only CheckOtherInstance and RequestDownload wait for the worker thread; they
// must not be called on it nor from inside a callback report.
class IKoCoreController {
public:
    struct CoreEnvironmentInformation {
        XpSystemInfo::platformType platformType = XpSystemInfo::platformType();
        XpStringT<char> platformName;
        std::int32_t majorVersion = 0;
        std::int32_t minorVersion = 0;
        std::int32_t patchVersion = 0;
        std::int32_t kernelArchitecture = 0; // 0 unknown, 1 "i386", 2 "x86_64"
        XpStringT<char> servicePackName;
        std::list<RequiredComponent> requiredComponents;
    };

    // Starts the controller's worker thread at once. The callback must outlive it.
    static IKoCoreController* CreateInstance(IKoCoreControllerCallback* callback);
    // Stops the worker, ending the download sequence, and deletes the controller.
    static void DeleteInstance(IKoCoreController* controller);

    virtual ~IKoCoreController() {}

    // Waits until the worker has answered whether another instance holds the camera.
    virtual XpError CheckOtherInstance(bool* otherInstance) = 0;
    virtual XpError RequestCancel() = 0;
    // Runs the check for another instance first, then starts the sequence for the task URL.
    virtual XpError RequestDownload(const std::string& url) = 0;
    virtual XpError RequestRetryForDeviceBusy() = 0;
    virtual XpError ConfirmedDeviceConnection() = 0;
    virtual XpError ConfirmedExclusiveApplications() = 0;
    // Gathers the record on the calling thread; it is written only when every step succeeded.
    virtual XpError GetEnvironmentInformation(CoreEnvironmentInformation& info) = 0;
};
