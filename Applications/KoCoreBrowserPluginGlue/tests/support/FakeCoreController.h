#pragma once

#include <string>
#include <vector>

#include "IKoCoreController.h"

// A controller that answers at once with the results set beforehand and records each
// operation called, so that a test can give the glue answers the real controller never
// gives on this platform. Used on one thread.
class FakeCoreController : public IKoCoreController {
public:
    // Set to true when the glue destroys the controller.
    explicit FakeCoreController(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    ~FakeCoreController() override;

    XpError CheckOtherInstance(bool* otherInstance) override;
    XpError RequestCancel() override;
    XpError RequestDownload(const std::string& url) override;
    XpError RequestRetryForDeviceBusy() override;
    XpError ConfirmedDeviceConnection() override;
    XpError ConfirmedExclusiveApplications() override;
    XpError GetEnvironmentInformation(CoreEnvironmentInformation& info) override;

    // What every operation returns.
    XpError result = 0;
    // What CheckOtherInstance writes when it succeeds.
    bool otherInstance = false;
    // What GetEnvironmentInformation copies out when it succeeds.
    CoreEnvironmentInformation environment;
    // One entry per operation called: its name, and for a download the URL after a colon.
    std::vector<std::string> calls;

private:
    XpError record(const std::string& call);

    bool* destroyed_;
};
