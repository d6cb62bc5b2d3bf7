#pragma once

#include "CameraBrowser.h"
#include "CapturedLog.h"
#include "SimTrace.h"
#include "SimulatedCamera.h"
#include "UsbIpBackend.h"
#include "UsbIpServer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The simulated cameras on a USB/IP server of their own, browsed by the process's camera
// browser, with the log captured and settings that keep retry pauses short.
class SimulatedBus {
public:
    // `settings`: JSON members added to the test's preferences, e.g. "\"MtpSendWaitTime\": 5".
    explicit SimulatedBus(const std::string& settings = "", unsigned transferTimeoutMs = 300);
    ~SimulatedBus();

    SimulatedBus(const SimulatedBus&) = delete;
    SimulatedBus& operator=(const SimulatedBus&) = delete;

    // `peer` answers the camera's IDCP messages; the echoing one when null.
    std::shared_ptr<Simulator::SimulatedCamera>
    Plug(Simulator::CameraConfig config, std::shared_ptr<Simulator::IdcpPeer> peer = nullptr);
    std::shared_ptr<Simulator::SimulatedCamera> PlugApplicationCamera(const std::string& serial);
    // Starts browsing; call after the cameras the first look should see are plugged.
    void Browse();
    // Polls `holds` every few milliseconds for at most ten seconds.
    static bool Eventually(const std::function<bool()>& holds);

    Simulator::SimTrace& Trace() { return *trace_; }
    Usb::UsbBackend& Backend() { return *backend_; }
    std::vector<std::string> LogLines() { return log_.Lines(); }

private:
    CapturedLog log_;
    std::shared_ptr<Simulator::SimTrace> trace_;
    Simulator::UsbIpServer server_;
    std::unique_ptr<Usb::UsbIpBackend> backend_;
    unsigned transferTimeoutMs_;
    std::vector<std::shared_ptr<Simulator::SimulatedCamera>> cameras_;
};
