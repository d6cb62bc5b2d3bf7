#pragma once

#include "SimulatedCamera.h"
#include "TaskRunner.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Simulator {

// What the korvex-camera-sim program is told on its command line.
struct CameraSimOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 3240;
    std::vector<CameraConfig> cameras; // one default camera when none is named
    CameraFaults faults;               // for every camera
    TaskRunnerScript script;           // how every camera answers the host's task requests
    std::string tracePath;             // empty: no trace; "-": standard error
    bool help = false;
};

// Reads the arguments after the program name. False with a message in `error` for an
// unknown option or a value that does not parse.
bool ParseCameraSimOptions(const std::vector<std::string>& arguments, CameraSimOptions& options,
                           std::string& error);

const char* CameraSimUsage();

} // namespace Simulator
