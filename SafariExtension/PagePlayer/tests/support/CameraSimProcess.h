#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SpawnedProgram.h"

// korvex-camera-sim as its own process on a free loopback port, as if its cameras were
// plugged in, writing its trace to a file.
class CameraSimProcess {
public:
    CameraSimProcess(const std::string& program, const std::string& traceFile,
                     const std::vector<std::string>& arguments);

    // 0 when the program did not come up.
    std::uint16_t Port() const { return port_; }
    std::string UsbIpSetting() const { return "127.0.0.1:" + std::to_string(port_); }
    // The trace so far.
    std::string Trace() const;

private:
    std::string traceFile_;
    std::unique_ptr<SpawnedProgram> program_;
    std::uint16_t port_ = 0;
};
