/*
 * Gives a test its own USB/IP server, simulated cameras and process-wide camera browser. The
 * constructor writes the preferences and starts the server, Plug attaches cameras, and Browse
 * installs the browser that finds them.
 */
#include "SimulatedBus.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

// XDG_CONFIG_HOME must be set and its directory must exist, or the preferences cannot be written.
SimulatedBus::SimulatedBus(const std::string& settings, unsigned transferTimeoutMs)
    : trace_(std::make_shared<Simulator::SimTrace>()), server_(trace_),
      transferTimeoutMs_(transferTimeoutMs) {
    // Read when the settings are first used, which is after this.
    std::ofstream(std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.quor.VexaDownloader.json")
        << R"({"LogFacilityLevel": 4, "EnabledLogToFile": false, "EnabledLogToConsole": true)"
        << (settings.empty() ? "" : ", ") << settings << "}";
    std::string error;
    // Port 0 lets the system choose a free port, which the backend below then asks for; the server
    // must therefore be running first.
    if (!server_.Start("127.0.0.1", 0, error)) {
        throw std::runtime_error(error);
    }
    backend_ = std::make_unique<Usb::UsbIpBackend>(
        std::vector<Usb::UsbIpServer>{{"127.0.0.1", server_.Port()}});
}

SimulatedBus::~SimulatedBus() {
    // The browser was given a reference to the backend, so the process must let go of it before
    // the members are destroyed.
    CameraBrowserWrapper::Replace(nullptr);
    // A camera's last reference may go on one of its own threads, after the server.
    for (const auto& camera : cameras_) {
        camera->Unplug();
    }
    cameras_.clear();
    server_.Stop();
}

// The bus keeps a reference too, so the camera stays plugged when the test ignores the return
// value.
std::shared_ptr<Simulator::SimulatedCamera>
SimulatedBus::Plug(Simulator::CameraConfig config, std::shared_ptr<Simulator::IdcpPeer> peer) {
    auto camera = Simulator::SimulatedCamera::Create(config, trace_, std::move(peer));
    camera->PlugInto(server_);
    cameras_.push_back(camera);
    return camera;
}

std::shared_ptr<Simulator::SimulatedCamera>
SimulatedBus::PlugApplicationCamera(const std::string& serial) {
    Simulator::CameraConfig config;
    config.serialNumber = serial;
    config.mode = Simulator::CameraMode::Application;
    return Plug(config);
}

void SimulatedBus::Browse() {
    ImageCapture::BrowserOptions options;
    // Looks every 10 ms, so plugging and unplugging show up well within the limit of Eventually.
    options.pollIntervalMs = 10;
    options.camera.transferTimeoutMs = transferTimeoutMs_;
    CameraBrowserWrapper::Replace(std::make_shared<CameraBrowser>(*backend_, options));
}

bool SimulatedBus::Eventually(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tried before the deadline is looked at, so one that already holds returns
    // at once.
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
