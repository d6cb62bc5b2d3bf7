#include "SimulatedCameraBus.h"

#include <chrono>
#include <thread>

#include "CameraBrowser.h"
#include "IOKitSystem.h"
#include "KoMassStorageAccess.h"
#include "KoModeSwitch.h"

namespace {

// The shortest retries the camera access takes without giving up on a busy camera.
const char kShortRetries[] = R"("MtpSendWaitTime": 10, "MtpRecieveWaitTime": 10)";

} // namespace

SimulatedCameraBus::SimulatedCameraBus(const std::string& settings)
    : bus_(std::string(kShortRetries) + (settings.empty() ? "" : ", ") + settings),
      wire_(bus_.Backend()), registry_(std::make_shared<IOKitSystem>(bus_.Backend())) {
    IOKitSystem::Install(registry_);
    KoModeSwitch::SetMassStorageAccess(CreateUsbMassStorageAccess());
    KoModeSwitch::SetSleeper(
        [](unsigned) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
}

// The browser goes before the tap it reads through.
SimulatedCameraBus::~SimulatedCameraBus() {
    CameraBrowserWrapper::Replace(nullptr);
    KoModeSwitch::SetMassStorageAccess(nullptr);
    KoModeSwitch::SetSleeper(nullptr);
    IOKitSystem::Install(nullptr);
}

void SimulatedCameraBus::Browse() {
    ImageCapture::BrowserOptions options;
    options.pollIntervalMs = 10;
    options.camera.transferTimeoutMs = 300;
    CameraBrowserWrapper::Replace(std::make_shared<CameraBrowser>(wire_, options));
}
