#pragma once

// The whole road of one request, as the portal's page walks it: the extension's handler
// started as a browser starts it, the host it starts, the library in the host, the simulated
// camera on the virtual USB bus (starting in MTP mode, so the mode switch is on the road)
// and the portal with the camera's internet on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HandlerConnection.h"
#include "PagePlayer.h"
#include "PortalServer.h"
#include "PortalSite.h"
#include "ScopedTestHome.h"
#include "TempFolder.h"
#include "support/CameraSimProcess.h"

// Bounds, not expected times.
constexpr std::chrono::seconds kPlayLimit{60};

std::string ReadFile(const std::string& path);
// The names of the events other than progress, in order.
std::vector<std::string> EventNames(const PageRecord& record);
// The highest percentage of each progress status.
std::map<std::string, int> ProgressPeaks(const PageRecord& record);
// Whether a result holds every member of `wanted`.
bool HasResult(const PageRecord& record, const nlohmann::json& wanted);

class RoadFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // The host ends once no page holds the core and its idle time has passed; it must not
    // outlive the test. On a failure the road, the library's log and the camera's trace are
    // shown.
    void TearDown() override;

    // The portal's documents and the settings the library and the host read: the device
    // list from the portal, and short times so that the road takes seconds.
    void Publish(const PortalSim::SiteOptions& options = SmallSite());
    static PortalSim::SiteOptions SmallSite();
    // korvex-camera-sim with these arguments, its bus the one the library uses.
    void StartCameras(const std::vector<std::string>& arguments = {});
    PagePlan Plan(const std::string& taskUrl) const;
    // A handler as the browser starts it, for one more page or for frames of a test's own.
    std::unique_ptr<HandlerConnection> Connect() const;
    // The page played through a handler of its own; `onEvent` sees each event as it comes.
    PageRecord Play(const PagePlan& plan,
                    std::function<void(const nlohmann::json&)> onEvent = nullptr);
    // The variables that point the handler, the host and the library at this test's world.
    std::vector<std::pair<std::string, std::string>> Environment() const;

    // Made before the home moves TMPDIR into itself.
    TempFolder scratch_;
    TempFolder container_;
    ScopedTestHome home_;
    PortalSim::PortalServer portal_;
    PortalSim::PublishedSite site_;
    std::unique_ptr<CameraSimProcess> cameras_;
    // Nothing listens there until a test gives the library a bus.
    std::string usbIp_ = "127.0.0.1:1";
    std::ostringstream road_;
};
