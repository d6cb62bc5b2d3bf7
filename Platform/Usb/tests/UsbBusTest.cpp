#include "InMemoryUsbBackend.h"
#include "SimulatedCamera.h"
#include "UsbDescriptors.h"
#include "UsbIpBackend.h"
#include "UsbIpServer.h"

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Simulator::CameraConfig;
using Simulator::SimulatedCamera;
using Usb::UsbResult;

constexpr std::uint8_t kBulkIn = 0x81;
constexpr unsigned kLong = 60000;

// The same bus behaviour over both transports: the in-memory bus and USB/IP on loopback.
struct Bus {
    virtual ~Bus() = default;
    virtual Usb::UsbGadgetBus& Gadgets() = 0;
    virtual Usb::UsbBackend& Backend() = 0;
};

struct MemoryBus : Bus {
    Usb::InMemoryUsbBackend backend;
    Usb::UsbGadgetBus& Gadgets() override { return backend; }
    Usb::UsbBackend& Backend() override { return backend; }
};

struct UsbIpBus : Bus {
    UsbIpBus() {
        std::string error;
        started = server.Start("127.0.0.1", 0, error);
        client = std::make_unique<Usb::UsbIpBackend>(
            std::vector<Usb::UsbIpServer>{{"127.0.0.1", server.Port()}});
    }
    Usb::UsbGadgetBus& Gadgets() override { return server; }
    Usb::UsbBackend& Backend() override { return *client; }
    Simulator::UsbIpServer server;
    bool started = false;
    std::unique_ptr<Usb::UsbIpBackend> client;
};

class UsbBusTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) == "memory") {
            bus_ = std::make_unique<MemoryBus>();
        } else {
            auto usbip = std::make_unique<UsbIpBus>();
            ASSERT_TRUE(usbip->started);
            bus_ = std::move(usbip);
        }
        CameraConfig config;
        config.serialNumber = "KX-BUS";
        camera_ = SimulatedCamera::Create(config, nullptr);
        camera_->PlugInto(bus_->Gadgets());
    }
    void TearDown() override {
        camera_.reset();
        bus_.reset();
    }

    Usb::UsbDeviceInfo OnlyDevice() {
        std::vector<Usb::UsbDeviceInfo> devices;
        EXPECT_EQ(UsbResult::Success, bus_->Backend().ListDevices(devices));
        EXPECT_EQ(1u, devices.size());
        return devices.empty() ? Usb::UsbDeviceInfo() : devices[0];
    }
    std::unique_ptr<Usb::UsbDeviceHandle> OpenOnly() {
        std::unique_ptr<Usb::UsbDeviceHandle> handle;
        EXPECT_EQ(UsbResult::Success, bus_->Backend().Open(OnlyDevice().id, handle));
        return handle;
    }
    // A bulk IN that nothing answers until something ends it.
    static std::future<UsbResult> PendingRead(Usb::UsbDeviceHandle& handle, unsigned timeoutMs) {
        return std::async(std::launch::async, [&handle, timeoutMs] {
            std::uint8_t buffer[512];
            std::size_t actual = 0;
            return handle.Bulk(kBulkIn, buffer, sizeof buffer, actual, timeoutMs);
        });
    }

    std::unique_ptr<Bus> bus_;
    std::shared_ptr<SimulatedCamera> camera_;
};

TEST_P(UsbBusTest, ListsTheDeviceWithDescriptorsAndSerialNumber) {
    const Usb::UsbDeviceInfo device = OnlyDevice();
    EXPECT_EQ(0x3A10, device.vendorId);
    EXPECT_EQ(0x0101, device.productId);
    EXPECT_EQ("KX-BUS", device.serialNumber);
    ASSERT_EQ(1u, device.interfaces.size());
    EXPECT_EQ(Usb::kClassStillImage, device.interfaces[0].interfaceClass);
    EXPECT_EQ(3u, device.interfaces[0].endpoints.size());
}

TEST_P(UsbBusTest, ControlTransfersReadTheDescriptors) {
    const auto handle = OpenOnly();
    ASSERT_TRUE(handle);
    Usb::UsbDeviceInfo info;
    ASSERT_EQ(UsbResult::Success, Usb::ReadDeviceInfo(*handle, info, 2000));
    EXPECT_EQ("KX-BUS", info.serialNumber);
    Usb::UsbSetup unknown;
    unknown.requestType = 0x80;
    unknown.request = 0x33;
    unknown.length = 4;
    std::uint8_t buffer[4];
    std::size_t actual = 0;
    EXPECT_EQ(UsbResult::Stall, handle->Control(unknown, buffer, actual, 2000));
}

TEST_P(UsbBusTest, ASecondOpenIsBusyAndAReplugGivesANewId) {
    const std::string oldId = OnlyDevice().id;
    std::unique_ptr<Usb::UsbDeviceHandle> first;
    ASSERT_EQ(UsbResult::Success, bus_->Backend().Open(oldId, first));
    std::unique_ptr<Usb::UsbDeviceHandle> second;
    EXPECT_EQ(UsbResult::Busy, bus_->Backend().Open(oldId, second));
    first.reset();
    camera_->Unplug();
    camera_->PlugInto(bus_->Gadgets());
    EXPECT_NE(oldId, OnlyDevice().id);
    EXPECT_EQ(UsbResult::NotFound, bus_->Backend().Open(oldId, second));
}

TEST_P(UsbBusTest, PendingTransfersEndByTimeoutCancelAndRemoval) {
    const auto handle = OpenOnly();
    ASSERT_TRUE(handle);
    EXPECT_EQ(UsbResult::Timeout, PendingRead(*handle, 30).get());

    auto cancelled = PendingRead(*handle, kLong);
    // The read may not have started yet; cancel until it has ended.
    while (cancelled.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        handle->Cancel();
    }
    EXPECT_EQ(UsbResult::Cancelled, cancelled.get());

    auto first = PendingRead(*handle, kLong);
    auto second = PendingRead(*handle, kLong);
    while (first.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        camera_->Unplug();
    }
    EXPECT_EQ(UsbResult::NoDevice, first.get());
    EXPECT_EQ(UsbResult::NoDevice, second.get());
    EXPECT_TRUE(handle->IsRemoved());
    EXPECT_EQ(UsbResult::NoDevice, PendingRead(*handle, kLong).get());
}

TEST_P(UsbBusTest, InvalidTransfersAreRefusedBeforeTheyStart) {
    const auto handle = OpenOnly();
    ASSERT_TRUE(handle);
    std::uint8_t buffer[8];
    std::size_t actual = 0;
    EXPECT_EQ(UsbResult::InvalidParameter, handle->Bulk(kBulkIn, buffer, 8, actual, 0));
    EXPECT_EQ(UsbResult::InvalidParameter, handle->Bulk(0x80, buffer, 8, actual, 100));
    EXPECT_EQ(UsbResult::InvalidParameter, handle->Bulk(0x01, nullptr, 8, actual, 100));
}

INSTANTIATE_TEST_SUITE_P(Transports, UsbBusTest, ::testing::Values("memory", "usbip"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
