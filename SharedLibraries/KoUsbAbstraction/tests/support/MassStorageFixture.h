#pragma once

#include "CapturedLog.h"
#include "FakeMountTable.h"
#include "IOKitSystem.h"
#include "IOLog.h"
#include "InMemoryUsbBackend.h"
#include "KoUsbAbstraction.h"
#include "SimTrace.h"
#include "SimulatedCamera.h"
#include "support/RecordingUserClient.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// KoUsbAbstraction over a registry of the test's own: the devices of an in-memory bus, the
// kernel extension loaded with a user client that records its calls, and a mount table of
// the test's own. Simulated cameras plugged here are in mass-storage mode.
class MassStorageFixture : public ::testing::Test {
protected:
    static constexpr std::uint16_t kVendor = 0x3A10;
    static constexpr std::uint16_t kMassStorageProduct = 0x0102;

    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<Simulator::SimulatedCamera> PlugCamera(const std::string& serial,
                                                           const char* scsiVendor = "QUOR");
    // Lists the camera's identifiers and counts.
    unsigned Count();
    // Counts and opens the camera.
    void CountAndOpen();
    // The BSD names of the disks in the registry, in registry order.
    std::vector<std::string> DiskNames();
    void UseMountTable(std::vector<DAMountedVolume> volumes,
                       std::map<std::string, int> errors = {});
    std::size_t LogLinesWith(const std::string& text);

    CapturedLog log_;
    IOLogCapture quietKernelLog_;
    const std::shared_ptr<Simulator::SimTrace> trace_ = std::make_shared<Simulator::SimTrace>();
    const std::shared_ptr<UserClientCalls> calls_ = std::make_shared<UserClientCalls>();
    Usb::InMemoryUsbBackend bus_;
    std::shared_ptr<IOKitSystem> system_;
    std::shared_ptr<FakeMountTable> mountTable_;
    std::vector<std::shared_ptr<Simulator::SimulatedCamera>> cameras_;
};
