#pragma once

#include <string>
#include <vector>

#include "KoCoreController.h"
#include "RecordingCoreCallback.h"

// The controller as the library makes it, with the real camera request controller, and a
// recording host that hands out the task and the device list.
class RunningController {
public:
    RunningController();
    // Back to Idling first, which closes the camera and gives the connection lock back.
    ~RunningController();

    RunningController(const RunningController&) = delete;
    RunningController& operator=(const RunningController&) = delete;

    // Scripts the task and the device list as the next downloads and asks for the start.
    void Start(const std::vector<unsigned char>& task, const std::string& deviceList);
    void Cancel();
    // The page's answer to "no camera" or "several cameras": count again.
    void ConfirmDeviceConnection();

    RecordingCoreCallback host;

private:
    KoCoreController* controller_;
};
