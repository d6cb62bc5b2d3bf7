/*
 * Every operation goes through record, which appends the call to calls and returns the preset
 * result, so a test can check which calls came and in what order. The operations with an output
 * write it only when that result is 0 and otherwise leave the caller's argument untouched.
 */
#include "FakeCoreController.h"

FakeCoreController::~FakeCoreController() {
    // The flag is optional; when given, it must outlive the controller.
    if (destroyed_ != nullptr) {
        *destroyed_ = true;
    }
}

XpError FakeCoreController::CheckOtherInstance(bool* other) {
    const XpError code = record("CheckOtherInstance");
    if (code == 0) {
        *other = otherInstance;
    }
    return code;
}

XpError FakeCoreController::RequestCancel() {
    return record("RequestCancel");
}

XpError FakeCoreController::RequestDownload(const std::string& url) {
    return record("RequestDownload:" + url);
}

XpError FakeCoreController::RequestRetryForDeviceBusy() {
    return record("RequestRetryForDeviceBusy");
}

XpError FakeCoreController::ConfirmedDeviceConnection() {
    return record("ConfirmedDeviceConnection");
}

XpError FakeCoreController::ConfirmedExclusiveApplications() {
    return record("ConfirmedExclusiveApplications");
}

XpError FakeCoreController::GetEnvironmentInformation(CoreEnvironmentInformation& info) {
    const XpError code = record("GetEnvironmentInformation");
    if (code == 0) {
        info = environment;
    }
    return code;
}

XpError FakeCoreController::record(const std::string& call) {
    calls.push_back(call);
    return result;
}
