/*
 * Drives a simulated camera in mass-storage mode with the raw transfers of the USB Bulk-Only
 * Transport. SetUp plugs the camera into an in-memory bus and opens the handle that the helpers
 * use. An exchange is a 31-byte command wrapper sent with Out, the data if there is any, and a
 * 13-byte status read with In that repeats the wrapper's tag. The second test breaks this sequence
 * and takes the camera through the recovery that makes commands work again.
 */
#include "InMemoryUsbBackend.h"
#include "SimulatedCamera.h"
#include "UsbByteOrder.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Simulator::CameraConfig;
using Simulator::CameraMode;
using Simulator::SimulatedCamera;
using Usb::Bytes;
using Usb::UsbResult;

// Both addresses are endpoint number 1; bit 7 marks the direction towards the host.
constexpr std::uint8_t kOut = 0x01;
constexpr std::uint8_t kIn = 0x81;

// The camera in mass-storage mode spoken to over raw bulk transfers, as a host's
// Bulk-Only Transport does.
class MassStorageModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        CameraConfig config;
        config.mode = CameraMode::MassStorage;
        config.scsiVendor = "QUOR";
        // INQUIRY has 8 bytes for the vendor and 16 for the product, so the short vendor shows the
        // padding and this long text shows the cut.
        config.scsiProduct = "A product text longer than sixteen";
        camera_ = SimulatedCamera::Create(config, trace_);
        camera_->PlugInto(bus_);
        ASSERT_EQ(UsbResult::Success, bus_.Open(camera_->Port(), handle_));
    }

    void TearDown() override { camera_->Unplug(); }

    // Builds a command block wrapper with little-endian fields. The signature 0x43425355 goes out
    // as the bytes "USBC". The command starts at byte 15 of 31, so cdb may hold at most 16 bytes;
    // what it does not fill stays zero.
    static Bytes Wrapper(std::uint32_t tag, std::uint32_t length, bool in, const Bytes& cdb) {
        Bytes wrapper(31, 0);
        Usb::PutLe32(&wrapper[0], 0x43425355);
        Usb::PutLe32(&wrapper[4], tag);
        Usb::PutLe32(&wrapper[8], length);
        wrapper[12] = in ? 0x80 : 0;
        wrapper[14] = static_cast<std::uint8_t>(cdb.size());
        std::copy(cdb.begin(), cdb.end(), wrapper.begin() + 15);
        return wrapper;
    }

    UsbResult Out(Bytes bytes) {
        std::size_t actual = 0;
        return handle_->Bulk(kOut, bytes.data(), bytes.size(), actual, 2000);
    }

    // Shrinks the buffer to what arrived, so the caller can check the length of a short answer by
    // size().
    UsbResult In(Bytes& bytes, std::size_t length) {
        bytes.assign(length, 0);
        std::size_t actual = 0;
        const UsbResult result = handle_->Bulk(kIn, bytes.data(), length, actual, 2000);
        bytes.resize(actual);
        return result;
    }

    // Sends a request without a data stage, hence the null buffer.
    UsbResult Control(std::uint8_t type, std::uint8_t request, std::uint16_t value,
                      std::uint16_t index) {
        Usb::UsbSetup setup;
        setup.requestType = type;
        setup.request = request;
        setup.value = value;
        setup.index = index;
        std::size_t actual = 0;
        return handle_->Control(setup, nullptr, actual, 2000);
    }

    const std::shared_ptr<Simulator::SimTrace> trace_ = std::make_shared<Simulator::SimTrace>();
    Usb::InMemoryUsbBackend bus_;
    std::shared_ptr<SimulatedCamera> camera_;
    std::unique_ptr<Usb::UsbDeviceHandle> handle_;
};

TEST_F(MassStorageModeTest, InquiryGivesThePaddedTextsAndAStatusWithTheResidue) {
    // Command 0x12 is INQUIRY. The 64 in the command and the length in the wrapper both ask for
    // more than the camera has.
    ASSERT_EQ(UsbResult::Success, Out(Wrapper(7, 64, true, {0x12, 0, 0, 0, 64, 0})));
    Bytes data;
    ASSERT_EQ(UsbResult::Success, In(data, 64));
    ASSERT_EQ(36u, data.size());
    EXPECT_EQ("QUOR    ", std::string(data.begin() + 8, data.begin() + 16));
    EXPECT_EQ("A product text l", std::string(data.begin() + 16, data.begin() + 32));
    Bytes status;
    ASSERT_EQ(UsbResult::Success, In(status, 13));
    ASSERT_EQ(13u, status.size());
    // The status signature is the bytes "USBS" read as a little-endian number.
    EXPECT_EQ(0x53425355u, Usb::GetLe32(&status[0]));
    EXPECT_EQ(7u, Usb::GetLe32(&status[4]));
    // The residue is what was announced but not transferred: 64 asked less 36 sent gives 28.
    EXPECT_EQ(64u - 36u, Usb::GetLe32(&status[8]));
    EXPECT_EQ(0, status[12]);
}

// A wrapper the camera cannot take halts it; the class reset and cleared halts bring it back.
TEST_F(MassStorageModeTest, MalformedWrapperHaltsUntilResetRecovery) {
    Bytes shortWrapper = Wrapper(1, 0, false, {0, 0, 0, 0, 0, 0});
    // Leaves 30 bytes instead of 31. The transfer itself still succeeds, and the refusal shows
    // first as a stall on the next read.
    shortWrapper.pop_back();
    ASSERT_EQ(UsbResult::Success, Out(shortWrapper));
    Bytes reply;
    EXPECT_EQ(UsbResult::Stall, In(reply, 13));

    // Request 0xFF to the interface is the Bulk-Only Mass Storage Reset. Recovery sends it first
    // and clears the halts on both endpoints after it.
    EXPECT_EQ(UsbResult::Success, Control(0x21, 0xFF, 0, 0));
    EXPECT_EQ(UsbResult::Success, Control(Usb::kRecipientEndpoint, Usb::kRequestClearFeature,
                                          Usb::kFeatureEndpointHalt, kIn));
    EXPECT_EQ(UsbResult::Success, Control(Usb::kRecipientEndpoint, Usb::kRequestClearFeature,
                                          Usb::kFeatureEndpointHalt, kOut));
    // Clearing a halt on endpoint 0x85 is refused, so the two successes above depend on the
    // address.
    EXPECT_EQ(UsbResult::Stall, Control(Usb::kRecipientEndpoint, Usb::kRequestClearFeature,
                                        Usb::kFeatureEndpointHalt, 0x85));

    // Six zero bytes are TEST UNIT READY. It has no data, so the status can be read at once; the
    // new tag 2 shows that the answer belongs to this command.
    ASSERT_EQ(UsbResult::Success, Out(Wrapper(2, 0, false, {0, 0, 0, 0, 0, 0})));
    ASSERT_EQ(UsbResult::Success, In(reply, 13));
    ASSERT_EQ(13u, reply.size());
    EXPECT_EQ(2u, Usb::GetLe32(&reply[4]));
    EXPECT_EQ(0, reply[12]);
    EXPECT_EQ(1u, trace_->Entries("bot-malformed").size());
    EXPECT_EQ(1u, trace_->Entries("bot-reset").size());
}

} // namespace
