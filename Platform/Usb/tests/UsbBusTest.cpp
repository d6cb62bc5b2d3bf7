/*
 * Runs the same host-side tests over an in-memory bus and over USB/IP on loopback, so that both
 * transports keep one behaviour. A test names its bus by parameter, plugs a device in on the
 * gadget side and uses it through the backend side. UsbBusTest works with a simulated camera and
 * covers listing, opening, control transfers and the ways in which a waiting transfer ends.
 * UsbBulkOutTest works with a gadget that records what it receives, and checks the bytes sent.
 * Reads that must block run on a second thread, while the test cancels or unplugs.
 */
#include "InMemoryUsbBackend.h"
#include "SimulatedCamera.h"
#include "UsbDescriptors.h"
#include "UsbIpBackend.h"
#include "UsbIpServer.h"

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Simulator::CameraConfig;
using Simulator::SimulatedCamera;
using Usb::UsbResult;

// Endpoint 1 with bit 7 set, so device to host.
constexpr std::uint8_t kBulkIn = 0x81;
// A minute in milliseconds: a transfer with this limit is meant to end by something other than its
// time-out.
constexpr unsigned kLong = 60000;

// The same bus behaviour over both transports: the in-memory bus and USB/IP on loopback.
struct Bus {
    virtual ~Bus() = default;
    // The bus owns what both accessors return, so neither reference may be used after the bus is
    // gone.
    virtual Usb::UsbGadgetBus& Gadgets() = 0;
    virtual Usb::UsbBackend& Backend() = 0;
};

// One object plays both sides, so no link lies between gadget and host.
struct MemoryBus : Bus {
    Usb::InMemoryUsbBackend backend;
    Usb::UsbGadgetBus& Gadgets() override { return backend; }
    Usb::UsbBackend& Backend() override { return backend; }
};

struct UsbIpBus : Bus {
    UsbIpBus() {
        std::string error;
        // Port 0 lets the system pick a free port, so test runs do not collide. The client is
        // built afterwards because the port is known only then.
        started = server.Start("127.0.0.1", 0, error);
        client = std::make_unique<Usb::UsbIpBackend>(
            std::vector<Usb::UsbIpServer>{{"127.0.0.1", server.Port()}});
    }
    Usb::UsbGadgetBus& Gadgets() override { return server; }
    Usb::UsbBackend& Backend() override { return *client; }
    // Declared before `client`, so it is destroyed after it and the client never outlives its
    // server.
    Simulator::UsbIpServer server;
    bool started = false;
    std::unique_ptr<Usb::UsbIpBackend> client;
};

// The bus named by a test's parameter; null when its server did not start.
std::unique_ptr<Bus> MakeBus(const std::string& name) {
    if (name == "memory") {
        return std::make_unique<MemoryBus>();
    }
    auto usbip = std::make_unique<UsbIpBus>();
    if (!usbip->started) {
        return nullptr;
    }
    return usbip;
}

class UsbBusTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        bus_ = MakeBus(GetParam());
        // A failed assertion in SetUp keeps the test body from running, so the tests use bus_
        // without checking it.
        ASSERT_TRUE(bus_);
        CameraConfig config;
        config.serialNumber = "KX-BUS";
        camera_ = SimulatedCamera::Create(config, nullptr);
        camera_->PlugInto(bus_->Gadgets());
    }
    void TearDown() override {
        // The camera goes first, while the bus it is plugged into still exists.
        camera_.reset();
        bus_.reset();
    }

    // Lists anew on each call, so after a replug it gives the new id. When the list is empty the
    // test fails, but goes on with a blank info and does not index into nothing.
    Usb::UsbDeviceInfo OnlyDevice() {
        std::vector<Usb::UsbDeviceInfo> devices;
        EXPECT_EQ(UsbResult::Success, bus_->Backend().ListDevices(devices));
        EXPECT_EQ(1u, devices.size());
        return devices.empty() ? Usb::UsbDeviceInfo() : devices[0];
    }
    // Gives null when the open fails, so callers assert the handle before using it.
    std::unique_ptr<Usb::UsbDeviceHandle> OpenOnly() {
        std::unique_ptr<Usb::UsbDeviceHandle> handle;
        EXPECT_EQ(UsbResult::Success, bus_->Backend().Open(OnlyDevice().id, handle));
        return handle;
    }
    // A bulk IN that nothing answers until something ends it.
    static std::future<UsbResult> PendingRead(Usb::UsbDeviceHandle& handle, unsigned timeoutMs) {
        // The buffer belongs to the task and so lasts as long as the transfer. The handle is only
        // referenced and must outlive the future.
        return std::async(std::launch::async, [&handle, timeoutMs] {
            std::uint8_t buffer[512];
            std::size_t actual = 0;
            return handle.Bulk(kBulkIn, buffer, sizeof buffer, actual, timeoutMs);
        });
    }

    std::unique_ptr<Bus> bus_;
    std::shared_ptr<SimulatedCamera> camera_;
};

// A USB/IP device record has no serial number and no endpoints, so on that bus these checks pass
// only if the backend gets them by another way.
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
    // A device-to-host request that the camera does not know must come back as a stall and not run
    // into the time-out.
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
    // Released before the replug, so that the last open fails because the old id is gone and not
    // because the device is still in use.
    first.reset();
    camera_->Unplug();
    camera_->PlugInto(bus_->Gadgets());
    EXPECT_NE(oldId, OnlyDevice().id);
    EXPECT_EQ(UsbResult::NotFound, bus_->Backend().Open(oldId, second));
}

// The order matters: a time-out and a cancel leave the handle usable for the next read, while
// removal ends it for good and so comes last.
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

    // Two reads wait at once, to show that removal ends every waiter and not just the one reading
    // the link.
    auto first = PendingRead(*handle, kLong);
    auto second = PendingRead(*handle, kLong);
    // Each round gives the reads 5 ms to start. A read that starts only after the unplugging gets
    // NoDevice as well, so the result does not depend on timing.
    while (first.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        camera_->Unplug();
    }
    EXPECT_EQ(UsbResult::NoDevice, first.get());
    EXPECT_EQ(UsbResult::NoDevice, second.get());
    EXPECT_TRUE(handle->IsRemoved());
    // The limit is a minute, but a transfer on a removed device is refused without waiting.
    EXPECT_EQ(UsbResult::NoDevice, PendingRead(*handle, kLong).get());
}

// While one transfer waits (and may be the thread that reads the link), the replies of
// other transfers still reach their own waiters.
TEST_P(UsbBusTest, TransfersCompleteWhileAnotherOneWaits) {
    const auto handle = OpenOnly();
    ASSERT_TRUE(handle);
    auto pending = PendingRead(*handle, kLong);
    // Gives the pending read the time to take the link's reading turn first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // If the waiting read kept the replies of others to itself, these requests would run into
    // their 5 second limit.
    for (int i = 0; i < 20; ++i) {
        Usb::UsbDeviceInfo info;
        ASSERT_EQ(UsbResult::Success, Usb::ReadDeviceInfo(*handle, info, 5000)) << i;
        EXPECT_EQ("KX-BUS", info.serialNumber);
    }
    while (pending.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        handle->Cancel();
    }
    EXPECT_EQ(UsbResult::Cancelled, pending.get());
}

TEST_P(UsbBusTest, InvalidTransfersAreRefusedBeforeTheyStart) {
    const auto handle = OpenOnly();
    ASSERT_TRUE(handle);
    std::uint8_t buffer[8];
    std::size_t actual = 0;
    // Each call breaks one rule: a zero time-out, endpoint number 0, and a null buffer with a
    // length. The last one has an OUT address, so it is BulkOut that refuses it.
    EXPECT_EQ(UsbResult::InvalidParameter, handle->Bulk(kBulkIn, buffer, 8, actual, 0));
    EXPECT_EQ(UsbResult::InvalidParameter, handle->Bulk(0x80, buffer, 8, actual, 100));
    EXPECT_EQ(UsbResult::InvalidParameter, handle->Bulk(0x01, nullptr, 8, actual, 100));
}

// Runs each test once per bus and puts the bus name into the test's name, so a failure shows which
// transport it came from.
INSTANTIATE_TEST_SUITE_P(Transports, UsbBusTest, ::testing::Values("memory", "usbip"),
                         [](const auto& info) { return std::string(info.param); });

// A device that keeps every bulk transfer it gets: it completes them at once, or holds them
// without an answer so that the host's wait runs out first.
class KeepingGadget : public Usb::UsbGadget {
public:
    explicit KeepingGadget(bool answer) : answer_(answer) {}

    Usb::UsbDeviceInfo Describe() const override {
        Usb::UsbDeviceInfo info;
        info.vendorId = 0x1234;
        info.productId = 0x0001;
        info.configurationValue = 1;
        // One vendor-specific interface with a single bulk OUT endpoint, 0x01, of 512-byte
        // packets; the tests below send to it.
        info.interfaces.push_back({0, Usb::kClassVendorSpecific, 0, 0, {{0x01, 0x02, 512}}});
        return info;
    }
    void Connect() override {}
    void Submit(Usb::UsbTransfer transfer, Usb::UsbTransferCompletion complete) override {
        Usb::UsbTransferOutcome outcome;
        // Control requests are stalled in both modes, so a host that asks for descriptors gets an
        // answer at once. They are not recorded, which leaves only bulk transfers in kept_.
        if (transfer.isControl) {
            outcome.result = UsbResult::Stall;
            complete(std::move(outcome));
            return;
        }
        // Taken before the transfer is moved away, which would leave outData without its bytes.
        outcome.actualLength = static_cast<std::uint32_t>(transfer.outData.size());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            kept_.push_back(std::move(transfer));
        }
        // Comes after the recording, so a host that sees the completion also finds the transfer in
        // Kept. The lock is released by then, so code run by the completion may call Kept without
        // a deadlock.
        if (answer_) {
            complete(std::move(outcome));
        }
    }
    // True only in holding mode, where the transfer was never completed; in answering mode Submit
    // has already done that. The record stays in kept_ either way, so a test can look at the bytes
    // after a time-out.
    bool Unlink(std::uint64_t) override { return !answer_; }
    void Disconnect() override {}

    // Returns a copy, because Submit may add to the list from another thread while the test reads
    // it.
    std::vector<Usb::UsbTransfer> Kept() {
        std::lock_guard<std::mutex> lock(mutex_);
        return kept_;
    }

private:
    const bool answer_;
    std::mutex mutex_;
    std::vector<Usb::UsbTransfer> kept_;
};

class UsbBulkOutTest : public ::testing::TestWithParam<const char*> {
protected:
    // Gives null whenever a step fails, so a test needs only one assertion. The gadget is kept in
    // gadget_ as well, for the test to ask what arrived.
    std::unique_ptr<Usb::UsbDeviceHandle> OpenWith(std::shared_ptr<KeepingGadget> gadget) {
        bus_ = MakeBus(GetParam());
        if (!bus_) {
            return nullptr;
        }
        gadget_ = std::move(gadget);
        bus_->Gadgets().Plug(gadget_);
        std::vector<Usb::UsbDeviceInfo> devices;
        std::unique_ptr<Usb::UsbDeviceHandle> handle;
        if (bus_->Backend().ListDevices(devices) == UsbResult::Success && devices.size() == 1) {
            bus_->Backend().Open(devices[0].id, handle);
        }
        return handle;
    }
    // The bus goes while gadget_ still holds the gadget, so the device outlives the bus that calls
    // it.
    void TearDown() override { bus_.reset(); }

    std::unique_ptr<Bus> bus_;
    std::shared_ptr<KeepingGadget> gadget_;
};

// The pieces reach the device as one transfer of their bytes in order, however they are cut.
TEST_P(UsbBulkOutTest, PiecesArriveAsOneTransfer) {
    const auto handle = OpenWith(std::make_shared<KeepingGadget>(true));
    ASSERT_TRUE(handle);
    // A short piece before a large one, an empty piece at the front and in the middle, a transfer
    // with no bytes at all, and single bytes.
    const std::vector<std::vector<std::size_t>> cuts = {
        {12, 512 * 1024}, {0, 5}, {3, 0, 7}, {0}, {1, 1, 1}};
    std::uint8_t next = 0;
    for (const auto& cut : cuts) {
        std::vector<Usb::Bytes> buffers;
        Usb::Bytes joined;
        for (const std::size_t length : cut) {
            Usb::Bytes piece(length);
            for (std::uint8_t& byte : piece) {
                // The counter runs on through all pieces and cuts and wraps after 255, so swapped
                // pieces or bytes left from the transfer before do not match.
                byte = next++;
            }
            joined.insert(joined.end(), piece.begin(), piece.end());
            buffers.push_back(std::move(piece));
        }
        std::vector<Usb::BytesView> pieces;
        for (const Usb::Bytes& buffer : buffers) {
            pieces.push_back({buffer.data(), buffer.size()});
        }
        // A wrong starting value, so that the cut with no bytes shows that BulkOut really sets the
        // count to 0.
        std::size_t actual = 99;
        ASSERT_EQ(UsbResult::Success,
                  handle->BulkOut(0x01, pieces.data(), pieces.size(), actual, kLong));
        EXPECT_EQ(joined.size(), actual);
        const auto kept = gadget_->Kept();
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(0x01, kept.back().endpoint);
        EXPECT_EQ(joined, kept.back().outData);
    }
    // One record per cut: no transfer was split or sent twice, and the empty one arrived too.
    EXPECT_EQ(cuts.size(), gadget_->Kept().size());
}

// A send whose wait ran out may still sit at the device; the caller's buffer is gone by then.
TEST_P(UsbBulkOutTest, ATransferThatOutlivesItsWaitKeepsItsOwnBytes) {
    const auto handle = OpenWith(std::make_shared<KeepingGadget>(false));
    ASSERT_TRUE(handle);
    const Usb::Bytes sent(4096, 0x5A);
    auto buffer = std::make_unique<Usb::Bytes>(sent);
    std::size_t actual = 0;
    EXPECT_EQ(UsbResult::Timeout, handle->Bulk(0x01, buffer->data(), buffer->size(), actual, 30));
    // Overwritten before it is freed, so a gadget that still pointed into this memory would show
    // zeros and not the bytes sent.
    std::fill(buffer->begin(), buffer->end(), 0);
    buffer.reset();
    const auto kept = gadget_->Kept();
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(sent, kept[0].outData);
}

TEST_P(UsbBulkOutTest, InvalidPiecesAreRefusedBeforeTheyStart) {
    const auto handle = OpenWith(std::make_shared<KeepingGadget>(true));
    ASSERT_TRUE(handle);
    std::uint8_t byte = 0;
    // The first piece is valid, so the check has to look beyond it to find the null one.
    const Usb::BytesView missing[] = {{&byte, 1}, {nullptr, 4}};
    const Usb::BytesView one[] = {{&byte, 1}};
    std::size_t actual = 0;
    // Refused in turn for a null piece with a length, an IN address, endpoint 0 and a zero
    // time-out.
    EXPECT_EQ(UsbResult::InvalidParameter, handle->BulkOut(0x01, missing, 2, actual, 100));
    EXPECT_EQ(UsbResult::InvalidParameter, handle->BulkOut(0x81, one, 1, actual, 100));
    EXPECT_EQ(UsbResult::InvalidParameter, handle->BulkOut(0x00, one, 1, actual, 100));
    EXPECT_EQ(UsbResult::InvalidParameter, handle->BulkOut(0x01, one, 1, actual, 0));
    // Shows that the gadget saw none of them, not even one that was refused afterwards.
    EXPECT_TRUE(gadget_->Kept().empty());
}

INSTANTIATE_TEST_SUITE_P(Transports, UsbBulkOutTest, ::testing::Values("memory", "usbip"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
