#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RestLikeValueSets.h"
#include "XpSharedPtr.h"
#include "XpString.h"

// What the core controller needs from its owner: the reports of the download sequence and
// two network services of the host. Every call comes on the controller's worker thread;
// the two requests block that thread until the owner answers, and no call may wait for a
// blocking operation of the controller.
class IKoCoreControllerCallback {
public:
    enum class CoreStatus : std::uint32_t {
        DetectNoneDevice = 0,
        DetectMultiDevices = 1,
        DetectGvr = 2,
        DetectHpx = 3,
        DetectDeviceBusy = 4,
        CompleteDownload = 5,
        FinishToCancelSuccessfully = 6,
    };

    enum class CoreError : std::uint32_t {
        UnknownError = 0,
        FailedDeviceInfoDl = 1,
        FailedDeviceInfoRead = 2,
        FailedModeSwitch = 3,
        UsbConnectionError = 4,
        NetworkConnectionError = 5,
        ErrorFromDevice = 0x10000, // the camera's result code travels with it
    };

    // One progress report of the running task, as the camera sent it.
    struct CoreDLProgress {
        CoreDLProgress(RestLikeProgressStatus status, const XpStringT<char>& name,
                       const XpStringT<char>& statusText, std::int32_t percent,
                       std::int64_t totalSize, std::int32_t estimatedTime)
            : status(status), name(name), statusText(statusText), percent(percent),
              totalSize(totalSize), estimatedTime(estimatedTime) {}

        RestLikeProgressStatus status;
        XpStringT<char> name;
        XpStringT<char> statusText;
        std::int32_t percent;
        std::int64_t totalSize;
        std::int32_t estimatedTime;
    };

    virtual ~IKoCoreControllerCallback() {}

    virtual void OnCoreNotifyStatus(CoreStatus status) = 0;
    // deviceResultCode is 0 unless the camera reported one.
    virtual void OnCoreNotifyError(CoreError error, int deviceResultCode) = 0;
    virtual void OnCoreNotifyDownloadProgress(const CoreDLProgress& progress) = 0;

    // The proxy for a connection to host:port; an empty proxy host or port 0 means a direct
    // connection.
    virtual void ResolveHttpProxy(const std::string& host, unsigned int port,
                                  std::string& proxyHost, unsigned int& proxyPort) = 0;
    // Downloads the URL into the vector that data holds; true when the download succeeded.
    virtual bool GetHttpData(const std::string& url,
                             XpSharedPtr<std::vector<unsigned char>>& data) = 0;
};
