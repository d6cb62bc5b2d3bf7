#pragma once

#include <memory>
#include <string>

#include "IOKitSystem.h"
#include "RecordingUsbBackend.h"
#include "SimulatedBus.h"

// The simulated cameras on a bus of their own, as the real camera request controller reaches
// them: browsed through a tap that keeps what the host writes, the mode switch counting on
// the same bus, and its waits for a re-enumerating camera a few milliseconds long.
class SimulatedCameraBus {
public:
    // One supported camera in every mode the simulated camera shows.
    static constexpr char kDeviceList[] =
        R"({"idset":[{"hostmode":"mtp","vid":"0x3A10","pid":["0x0101"]},)"
        R"({"hostmode":"mtpapptransfer","vid":"0x3A10","pid":["0x0103"]}]})";

    // `settings`: JSON members added to the test's preferences.
    explicit SimulatedCameraBus(const std::string& settings = "");
    ~SimulatedCameraBus();

    SimulatedCameraBus(const SimulatedCameraBus&) = delete;
    SimulatedCameraBus& operator=(const SimulatedCameraBus&) = delete;

    // Starts browsing; call after the cameras the first look should see are plugged.
    void Browse();

    SimulatedBus& Bus() { return bus_; }
    Simulator::SimTrace& Trace() { return bus_.Trace(); }
    RecordingUsbBackend& Wire() { return wire_; }

private:
    SimulatedBus bus_;
    RecordingUsbBackend wire_;
    std::shared_ptr<IOKitSystem> registry_;
};
