/*
 * Joins a simulated camera, the task runner behind it and a loopback HTTP server, so that a test
 * can write a task, run it and read back what happened. Plug comes first, because Replug,
 * WaitUntilBrowsed, Camera and Runner dereference pointers that it sets. Fetch and Upload register
 * a route and return the step line that uses it, Task turns such lines into the bytes of a task,
 * and Wire and TaskLines read the outcome from the bus's trace.
 */
#include "TaskCameraBus.h"

#include "CameraBrowser.h"

namespace {

constexpr std::uint16_t kCloseSession = 0x1003;

} // namespace

TaskCameraBus::TaskCameraBus(const std::string& settings) : bus_(settings) {}

void TaskCameraBus::Plug(const Simulator::TaskRunnerScript& script,
                         std::chrono::milliseconds networkIdleLimit) {
    runner_ = std::make_shared<Simulator::TaskRunner>(script, networkIdleLimit);
    Simulator::CameraConfig config;
    config.mode = Simulator::CameraMode::Application;
    camera_ = bus_.Bus().Plug(config, runner_);
    bus_.Browse();
}

bool TaskCameraBus::Replug() {
    camera_->PlugAgain();
    return WaitUntilBrowsed();
}

bool TaskCameraBus::WaitUntilBrowsed() {
    // The browser's device identifier holds "/<bus port>/" before the device number.
    const std::string port = "/" + camera_->Port() + "/";
    return Eventually([&port] {
        std::vector<CameraBrowser::Camera> cameras;
        CameraBrowserWrapper::Get()->EnumCamera(cameras, std::chrono::milliseconds(0));
        // The size test comes first, so cameras[0] is not read from an empty list. The slashes
        // make the port match whole: "/2/" is not found in "/12/".
        return cameras.size() == 1 && cameras[0]->DeviceId().find(port) != std::string::npos;
    });
}

std::vector<unsigned char> TaskCameraBus::Task(const std::string& steps) {
    // The header line must come first; steps follows unchanged, so each step brings its own
    // newline, as those of Fetch and Upload do.
    const std::string text = "korvex-sim-task 1\n" + steps;
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::string TaskCameraBus::Fetch(const std::string& path, std::uint64_t size) {
    Simulator::TunnelHttpRoute route;
    // The route's body, the step's byte count and its digest must all come from the same size, or
    // the step would not describe what the server sends.
    route.bodySize = size;
    internet_.Route(path, route);
    return "fetch 127.0.0.1 " + std::to_string(internet_.Port()) + " " + path + " " +
           std::to_string(size) + " " + Simulator::TunnelHttpServer::BodyDigest(size) + "\n";
}

std::string TaskCameraBus::Upload(const std::string& path, std::uint64_t size, int status) {
    Simulator::TunnelHttpRoute route;
    route.status = status;
    internet_.Route(path, route);
    return "upload 127.0.0.1 " + std::to_string(internet_.Port()) + " " + path + " " +
           std::to_string(size) + "\n";
}

std::vector<std::string> TaskCameraBus::Wire() {
    std::vector<std::string> wire;
    for (const Simulator::TraceEntry& entry : bus_.Bus().Trace().Entries()) {
        if (entry.event == "idcp-host-command") {
            wire.push_back(entry.detail);
        } else if (entry.event == "ptp-command" && entry.code == kCloseSession) {
            wire.push_back("close");
        }
    }
    return wire;
}

std::vector<std::string> TaskCameraBus::TaskLines() {
    std::vector<std::string> lines;
    for (const Simulator::TraceEntry& entry : bus_.Bus().Trace().Entries("task")) {
        lines.push_back(entry.detail);
    }
    return lines;
}

bool TaskCameraBus::Eventually(const std::function<bool()>& holds) {
    return SimulatedBus::Eventually(holds);
}
