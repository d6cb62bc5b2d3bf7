/*
 * Checks how the simulated USB device cuts transfers into reads, using a small device that echoes
 * what it receives. SetUp plugs the device in, finds it by listing the bus and opens it. A test
 * then writes to the OUT endpoint, whose handler queues the same bytes on the IN endpoint, and
 * reads them back in sizes of its choice. The remaining tests look at endpoints without a handler
 * and at the order of the trace.
 */
#include "SimUsbDevice.h"
#include "InMemoryUsbBackend.h"
#include "UsbDescriptors.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Simulator::SimDeviceContext;
using Simulator::SimEndpointHandler;
using Simulator::SimUsbDevice;
using Simulator::SimUsbFunction;
using Usb::Bytes;
using Usb::UsbResult;

constexpr std::uint8_t kOut = 0x01;
constexpr std::uint8_t kIn = 0x81;

// Sends every OUT transfer back as one IN transfer.
class EchoHandler : public SimEndpointHandler {
public:
    // Sends from within the OUT callback, before the host has asked for anything; the data waits
    // in the device until a read takes it.
    void OnOut(const Bytes& data, SimDeviceContext& device) override { device.Send(kIn, data); }
};

class SimUsbDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimUsbFunction function;
        function.device.vendorId = 0x3A10;
        function.device.productId = 0x0999;
        // String index 1 is the first entry of strings, since USB keeps index 0 for the list of
        // languages.
        function.device.serialNumberIndex = 1;
        function.strings = {"ECHO-1"};
        // One vendor-specific interface with a bulk endpoint (type 2) in each direction and
        // packets of 512 bytes. The zero-length packet cases depend on this packet size.
        function.configuration.interfaces.push_back(
            {0, Usb::kClassVendorSpecific, 0, 0, {{kOut, 2, 512}, {kIn, 2, 512}}});
        // The OUT endpoint alone gets a handler; the IN side is fed by Send.
        function.outHandlers[kOut] = std::make_shared<EchoHandler>();
        trace_ = std::make_shared<Simulator::SimTrace>();
        bus_.Plug(std::make_shared<SimUsbDevice>(function, trace_, "echo"));
        std::vector<Usb::UsbDeviceInfo> devices;
        ASSERT_EQ(UsbResult::Success, bus_.ListDevices(devices));
        ASSERT_EQ(1u, devices.size());
        EXPECT_EQ("ECHO-1", devices[0].serialNumber);
        ASSERT_EQ(UsbResult::Success, bus_.Open(devices[0].id, handle_));
    }

    // Drops the data and reports just the result and the count, for tests that care about lengths.
    UsbResult Read(std::size_t length, std::size_t& actual, unsigned timeoutMs = 2000) {
        Bytes buffer(length);
        return handle_->Bulk(kIn, buffer.data(), length, actual, timeoutMs);
    }

    std::shared_ptr<Simulator::SimTrace> trace_;
    Usb::InMemoryUsbBackend bus_;
    std::unique_ptr<Usb::UsbDeviceHandle> handle_;
};

// A transfer that fills whole packets and ends exactly where the host's read ends is
// followed by a zero-length packet; a read that ends short needs none.
TEST_F(SimUsbDeviceTest, ZeroLengthPacketFollowsOnlyAFullReadOfWholePackets) {
    struct Case {
        std::size_t sent;
        std::size_t read;
        std::size_t got;
        bool zeroLengthFollows;
    };
    // 1024 bytes are two whole packets, so a read of exactly 1024 cannot tell that the transfer is
    // over and the empty packet has to say so. 1000 bytes are 512 and 488, and the short second
    // packet already marks the end.
    const Case cases[] = {
        {1024, 1024, 1024, true}, {1024, 2048, 1024, false}, {1000, 1024, 1000, false},
        {512, 512, 512, true},    {100, 512, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        Bytes data(c.sent, 0x5A);
        std::size_t actual = 0;
        ASSERT_EQ(UsbResult::Success, handle_->Bulk(kOut, data.data(), data.size(), actual, 2000));
        ASSERT_EQ(UsbResult::Success, Read(c.read, actual));
        EXPECT_EQ(c.got, actual);
        if (c.zeroLengthFollows) {
            ASSERT_EQ(UsbResult::Success, Read(512, actual));
            EXPECT_EQ(0u, actual);
        }
        // Nothing may be left, so this read has to run into its short timeout. It also means that
        // the next case starts with an empty endpoint.
        EXPECT_EQ(UsbResult::Timeout, Read(512, actual, 20));
    }
}

TEST_F(SimUsbDeviceTest, ATransferLongerThanTheReadIsReadInPieces) {
    Bytes data(1500);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i);
    }
    std::size_t actual = 0;
    ASSERT_EQ(UsbResult::Success, handle_->Bulk(kOut, data.data(), data.size(), actual, 2000));
    Bytes first(512);
    ASSERT_EQ(UsbResult::Success, handle_->Bulk(kIn, first.data(), 512, actual, 2000));
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 512), first);
    // The buffer is larger than what remains, so the read ends with the transfer: 1500 less the
    // 512 already taken gives 988.
    Bytes rest(2048);
    ASSERT_EQ(UsbResult::Success, handle_->Bulk(kIn, rest.data(), rest.size(), actual, 2000));
    ASSERT_EQ(988u, actual);
    EXPECT_EQ(Bytes(data.begin() + 512, data.end()), Bytes(rest.begin(), rest.begin() + 988));
}

TEST_F(SimUsbDeviceTest, EndpointsWithoutAHandlerStall) {
    std::uint8_t buffer[8] = {};
    std::size_t actual = 0;
    // Neither 0x02 nor 0x83 is in the configuration from SetUp. Both directions answer with a
    // stall at once instead of running into the timeout.
    EXPECT_EQ(UsbResult::Stall, handle_->Bulk(0x02, buffer, 8, actual, 2000));
    EXPECT_EQ(UsbResult::Stall, handle_->Bulk(0x83, buffer, 8, actual, 2000));
}

TEST_F(SimUsbDeviceTest, TraceEntriesCarryTimesInOrder) {
    Usb::UsbDeviceInfo info;
    // Reading the device information sends control requests, which supply the trace entries that
    // follow the connect.
    ASSERT_EQ(UsbResult::Success, Usb::ReadDeviceInfo(*handle_, info, 2000));
    const auto entries = trace_->Entries();
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ("connect", entries[0].event);
    EXPECT_EQ("control", entries[1].event);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // Equal times are allowed, since two entries can fall into the same clock tick.
        EXPECT_LE(entries[i - 1].time, entries[i].time);
    }
}

} // namespace
