/*
 * Tests the bulk-only transport against a fake device that records commands and can be told to
 * misbehave. Send builds a request, runs it through the transport and returns the result, after
 * which a test looks at the device's counters and captured bytes. The cases go from normal
 * transfers through stalls, which are cleared without a reset, to broken statuses, which need one.
 * The last tests check the wrapper encoding on its own, without a device.
 */
#include "BulkOnlyTransport.h"
#include "IOBufferMemoryDescriptor.h"
#include "support/FakeBulkDevice.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

class BulkOnlyTransportTest : public ::testing::Test {
protected:
    SCSITransportResult Send(Bytes cdb, std::uint8_t direction = kSCSIDataTransfer_NoDataTransfer,
                             std::uint64_t count = 0, Bytes data = {}) {
        SCSITransportRequest request;
        request.commandDescriptorBlock = std::move(cdb);
        request.direction = direction;
        request.requestedTransferCount = count;
        request.timeoutMs = 10000;
        // A command without data carries no buffer. Otherwise the buffer has count bytes, and data
        // may be shorter, as in reads, which pass none. The fixture keeps the buffer so that
        // BufferBytes can look at it after the command has run.
        if (count != 0) {
            buffer_ = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, count);
            buffer_->writeBytes(0, data.data(), data.size());
            request.buffer = buffer_;
        }
        return transport_.Execute(request);
    }

    Bytes BufferBytes(std::size_t count) const {
        Bytes bytes(count);
        buffer_->readBytes(0, bytes.data(), count);
        return bytes;
    }

    // The 18 bytes here match the allocation length in the REQUEST SENSE block that the
    // failed-status test expects.
    static Bytes NotReadySense() {
        Bytes sense(18, 0);
        sense[0] = 0x70;
        sense[2] = 0x09;
        sense[12] = 0x81;
        sense[13] = 0x83;
        return sense;
    }

    // Declared before transport_, which is built from it; members are initialised in the order of
    // declaration.
    const std::shared_ptr<FakeBulkDevice> device_ = std::make_shared<FakeBulkDevice>();
    BulkOnlyTransport transport_{device_};
    std::shared_ptr<IOBufferMemoryDescriptor> buffer_;
};

TEST_F(BulkOnlyTransportTest, CommandWrapperCarriesTheBlockLengthDirectionAndTag) {
    Bytes switchBlock(16, 0);
    switchBlock[4] = 2;
    const Bytes cdb = {0x7A, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto result = Send(cdb, kSCSIDataTransfer_FromInitiatorToTarget, 16, switchBlock);
    EXPECT_EQ(result.serviceResponse, kSCSIServiceResponse_TASK_COMPLETE);
    EXPECT_EQ(result.status, kSCSITaskStatus_GOOD);
    EXPECT_EQ(result.transferredCount, 16u);
    ASSERT_EQ(device_->commands.size(), 1u);
    EXPECT_EQ(device_->commands[0].commandBlock, cdb);
    EXPECT_EQ(device_->commands[0].dataTransferLength, 16u);
    // Flags of 0 mean host to device; reads expect kCommandBlockWrapperFlagDataIn instead.
    EXPECT_EQ(device_->commands[0].flags, 0u);
    EXPECT_EQ(device_->dataOut, switchBlock);

    // A second command shows that the tag changes, which is what lets a status be matched to its
    // own command.
    Send({0x00, 0, 0, 0, 0, 0});
    ASSERT_EQ(device_->commands.size(), 2u);
    EXPECT_NE(device_->commands[1].tag, device_->commands[0].tag);
    EXPECT_EQ(device_->resets, 0);
}

TEST_F(BulkOnlyTransportTest, DeviceToHostDataLandsInTheBufferAndResidueLowersTheCount) {
    // The device has 32 bytes for a request of 36, so the count must come back as 32, not as the
    // requested length.
    device_->dataIn = Bytes(32, 0x41);
    const auto result = Send({0x12, 0, 0, 0, 36, 0}, kSCSIDataTransfer_FromTargetToInitiator, 36);
    EXPECT_EQ(result.status, kSCSITaskStatus_GOOD);
    EXPECT_EQ(result.transferredCount, 32u);
    EXPECT_EQ(device_->commands.at(0).flags, kCommandBlockWrapperFlagDataIn);
    EXPECT_EQ(BufferBytes(32), Bytes(32, 0x41));

    // In the other direction the device reports the shortfall: 16 bytes sent less a residue of 4
    // gives 12.
    device_->outResidue = 4;
    EXPECT_EQ(Send({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, kSCSIDataTransfer_FromInitiatorToTarget, 16,
                   Bytes(16, 1))
                  .transferredCount,
              12u);
}

TEST_F(BulkOnlyTransportTest, FailedStatusFetchesTheSenseWithRequestSense) {
    device_->status = kCommandStatusFailed;
    device_->senseData = NotReadySense();
    const auto result = Send({0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(result.serviceResponse, kSCSIServiceResponse_TASK_COMPLETE);
    EXPECT_EQ(result.status, kSCSITaskStatus_CHECK_CONDITION);
    EXPECT_EQ(result.senseData, NotReadySense());
    // The caller sent one command; the second is the transport's own REQUEST SENSE, opcode 0x03
    // with room for 18 bytes. A failed command is a completed task with CHECK CONDITION, so no
    // reset is expected.
    ASSERT_EQ(device_->commands.size(), 2u);
    EXPECT_EQ(device_->commands[1].commandBlock, (Bytes{0x03, 0, 0, 0, 18, 0}));
    EXPECT_EQ(device_->commands[1].flags, kCommandBlockWrapperFlagDataIn);
    EXPECT_EQ(device_->resets, 0);
}

TEST_F(BulkOnlyTransportTest, StallBeforeTheStatusIsClearedAndTheStatusReadAgain) {
    device_->faults.stallStatusOnce = true;
    const auto result = Send({0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(result.status, kSCSITaskStatus_GOOD);
    // One cleared halt and a GOOD status show that the second read of the status succeeded. The
    // stall happens once, so the retry gets through.
    EXPECT_EQ(device_->clearedHalts, 1);
    EXPECT_EQ(device_->resets, 0);
}

TEST_F(BulkOnlyTransportTest, StalledDataPhaseStillEndsWithTheDevicesStatus) {
    device_->faults.stallDataIn = true;
    device_->dataIn = Bytes(8, 1);
    const auto result =
        Send({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, kSCSIDataTransfer_FromTargetToInitiator, 512);
    EXPECT_EQ(result.serviceResponse, kSCSIServiceResponse_TASK_COMPLETE);
    EXPECT_EQ(result.status, kSCSITaskStatus_GOOD);
    // The stall ends the data phase with nothing transferred, yet the status still has to be read
    // after the halt is cleared. The caller learns of the missing data from the count, since the
    // status is GOOD.
    EXPECT_EQ(result.transferredCount, 0u);
    EXPECT_EQ(device_->clearedHalts, 1);
    EXPECT_EQ(device_->resets, 0);
}

struct BrokenStatusCase {
    const char* name;
    FakeBulkDevice::Faults faults;
};

// Takes a pointer to member so that a table row can switch on a single fault and leave the others
// at their defaults.
FakeBulkDevice::Faults With(bool FakeBulkDevice::Faults::*fault) {
    FakeBulkDevice::Faults faults;
    faults.*fault = true;
    return faults;
}

class BrokenStatusTest : public BulkOnlyTransportTest,
                         public ::testing::WithParamInterface<BrokenStatusCase> {};

TEST_P(BrokenStatusTest, IsADeliveryFailureAndResetsTheDevice) {
    device_->faults = GetParam().faults;
    const auto result = Send({0x7A, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             kSCSIDataTransfer_FromInitiatorToTarget, 16, Bytes(16, 2));
    // In these cases the status cannot be trusted or never arrives, so the result must be a
    // delivery failure rather than a task status, followed by exactly one reset.
    EXPECT_EQ(result.serviceResponse, kSCSIServiceResponse_SERVICE_DELIVERY_OR_TARGET_FAILURE);
    EXPECT_NE(result.status, kSCSITaskStatus_GOOD);
    EXPECT_EQ(device_->resets, 1);

    // The device takes the next command as a new one.
    device_->faults = {};
    EXPECT_EQ(Send({0x00, 0, 0, 0, 0, 0}).status, kSCSITaskStatus_GOOD);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenStatusTest,
    ::testing::Values(BrokenStatusCase{"WrongTag", With(&FakeBulkDevice::Faults::wrongTag)},
                      BrokenStatusCase{"WrongSignature",
                                       With(&FakeBulkDevice::Faults::wrongSignature)},
                      BrokenStatusCase{"NoStatus", With(&FakeBulkDevice::Faults::noStatus)},
                      BrokenStatusCase{"ShortStatus", With(&FakeBulkDevice::Faults::shortStatus)},
                      BrokenStatusCase{"PhaseError", With(&FakeBulkDevice::Faults::phaseError)},
                      BrokenStatusCase{"CommandWrapperTimesOut",
                                       With(&FakeBulkDevice::Faults::commandWrapperTimesOut)}),
    [](const auto& info) { return std::string(info.param.name); });

// Byte 14 holds the length of the command block, here 12. The damage is done one piece at a time,
// and byte 14 is restored before the signature is spoiled, so each refusal has a single cause.
TEST(BulkOnlyWrappersTest, CommandWrapperRoundTripsAndRefusesDamage) {
    CommandBlockWrapper wrapper;
    wrapper.tag = 0x01020304;
    wrapper.dataTransferLength = 16;
    wrapper.flags = 0;
    wrapper.commandBlock = {0x7A, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto bytes = EncodeCommandBlockWrapper(wrapper);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'U', 'S', 'B', 'C'}));
    EXPECT_EQ(bytes[14], 12u);
    const auto decoded = DecodeCommandBlockWrapper(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->tag, wrapper.tag);
    EXPECT_EQ(decoded->commandBlock, wrapper.commandBlock);
    EXPECT_FALSE(DecodeCommandBlockWrapper(bytes.data(), bytes.size() - 1));
    // The wrapper has room for 16 command bytes, so a length of 17 is one too many.
    bytes[14] = 17;
    EXPECT_FALSE(DecodeCommandBlockWrapper(bytes.data(), bytes.size()));
    bytes[14] = 12;
    bytes[0] = 'X';
    EXPECT_FALSE(DecodeCommandBlockWrapper(bytes.data(), bytes.size()));
}

// The residue 0x100 is encoded as 0, 1, 0, 0, which would expose a wrong byte order; the tag 7
// comes before it and the status 1 last. Twelve bytes are too few to decode.
TEST(BulkOnlyWrappersTest, StatusWrapperIsThirteenLittleEndianBytes) {
    CommandStatusWrapper wrapper;
    wrapper.signature = kCommandStatusWrapperSignature;
    wrapper.tag = 7;
    wrapper.dataResidue = 0x100;
    wrapper.status = kCommandStatusFailed;
    const auto bytes = EncodeCommandStatusWrapper(wrapper);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()),
              (Bytes{'U', 'S', 'B', 'S', 7, 0, 0, 0, 0, 1, 0, 0, 1}));
    EXPECT_FALSE(DecodeCommandStatusWrapper(bytes.data(), 12));
    ASSERT_TRUE(DecodeCommandStatusWrapper(bytes.data(), 13));
    EXPECT_EQ(DecodeCommandStatusWrapper(bytes.data(), 13)->dataResidue, 0x100u);
}

} // namespace
