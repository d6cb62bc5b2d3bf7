/*
 * Checks how the driver sends a SCSI command and judges its end, against a scripted device. The
 * outcome and length tables are each run twice, once straight through execSCSI and once through
 * selector 11, because the two paths report failures differently. The single tests cover the data
 * transfer, refused arguments, an empty task pool and a device that is gone. Most tests also look
 * at the received commands or the outstanding tasks, so a refused command must neither reach the
 * device nor keep a task.
 */
#include "support/KextFixture.h"

#include "IOBufferMemoryDescriptor.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Device = ScriptedScsiDevice;

// One scripted reply with the answers of both paths. execScsiResult is what the driver call
// returns; replyResult and replySense are what selector 11 puts in its reply. Not-ready has its
// own code only in the first: in the reply it is a plain kIOReturnError, and only the sense value
// tells it apart.
struct OutcomeCase {
    const char* name;
    Device::Reply reply;
    IOReturn execScsiResult;
    std::uint32_t replyResult;
    std::uint32_t replySense;
};

// The cases next to the two not-ready ones change a single byte, the qualifier to 0x82 or the code
// to 0x80, and must fall back to a plain error. Sense that never came gives 0, while delivered
// sense of all zeros under a check condition gives 0xFF000000, so the two stay distinct.
const OutcomeCase kOutcomeCases[] = {
    {"GoodWithoutSense", Device::Good(), kIOReturnSuccess, kIOReturnSuccess, 0},
    {"CameraNotReady83", Device::CheckCondition(Device::Sense(0x09, 0x81, 0x83)), kIOReturnNotReady,
     kIOReturnError, 0xFF098183},
    {"CameraNotReady81", Device::CheckCondition(Device::Sense(0x09, 0x81, 0x81)), kIOReturnNotReady,
     kIOReturnError, 0xFF098181},
    {"VendorSenseOtherQualifier", Device::CheckCondition(Device::Sense(0x09, 0x81, 0x82)),
     kIOReturnError, kIOReturnError, 0xFF098182},
    {"VendorSenseOtherCode", Device::CheckCondition(Device::Sense(0x09, 0x80, 0x83)),
     kIOReturnError, kIOReturnError, 0xFF098083},
    {"IllegalRequest", Device::CheckCondition(Device::Sense(0x05, 0x24, 0x00)), kIOReturnError,
     kIOReturnError, 0xFF052400},
    {"CheckConditionWithoutSense", Device::CheckCondition({}), kIOReturnError, kIOReturnError, 0},
    {"CheckConditionNoSenseKey", Device::CheckCondition(Device::Sense(0x00, 0x00, 0x00)),
     kIOReturnError, kIOReturnError, 0xFF000000},
    {"NoAnswer", Device::NoAnswer(), kIOReturnError, kIOReturnError, 0},
    // More sense data than the fixed format holds: only its first 18 bytes are read.
    {"LongSense", Device::CheckCondition(Device::Sense(0x09, 0x81, 0x83, 252)), kIOReturnNotReady,
     kIOReturnError, 0xFF098183},
    // Sense data too short to hold ASC and ASCQ: the missing bytes read as zero.
    {"ShortSense", Device::CheckCondition(Device::Sense(0x09, 0x81, 0x83, 3)), kIOReturnError,
     kIOReturnError, 0xFF090000},
};

class OutcomeTest : public KextFixture, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, ExecScsiJudgesTheTaskByStatusAndSense) {
    device_->SetReply(GetParam().reply);
    command_descriptor block{};
    block.cdb[0] = 0x00;
    block.cdbLength = 6;
    block.timeout = 1000;
    // No buffer is needed, since the zeroed descriptor asks for no data and the reply alone
    // decides the result.
    EXPECT_EQ(driver_->execSCSI(&block, nullptr), GetParam().execScsiResult);
    EXPECT_EQ(nub_->OutstandingTasks(), 0u);
}

TEST_P(OutcomeTest, SelectorElevenReportsResultAndSenseValue) {
    device_->SetReply(GetParam().reply);
    const io_connect_t connection = OpenedClient();
    DATAS_KERNEL_TO_APP reply{};
    // The selector itself succeeds for every case, even for a failed command or no answer; the
    // failure is looked for in the reply.
    ASSERT_EQ(Exec(connection, Command(Bytes(6, 0), kQUORDirectionNone), &reply), kIOReturnSuccess);
    EXPECT_EQ(reply.result, GetParam().replyResult);
    EXPECT_EQ(reply.sense, GetParam().replySense);
    EXPECT_EQ(nub_->OutstandingTasks(), 0u);
}

// Uses the case's name as the test name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Replies, OutcomeTest, ::testing::ValuesIn(kOutcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lengths that must be sent are 6, 10, 12 and 16. The refused ones lie between them, at zero,
// just past the 16 bytes filled in below, and at the largest 32-bit value.
struct LengthCase {
    std::uint32_t cdbLength;
    bool sent;
};

class CdbLengthTest : public KextFixture, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(CdbLengthTest, ExecScsiSendsExactlyTheSupportedLengths) {
    command_descriptor block{};
    // Every byte is different, 0xA0 to 0xAF, so a shifted or cut block shows up in the comparison.
    // For length 10 the device must have received 0xA0 to 0xA9.
    for (std::uint8_t i = 0; i < 16; ++i)
        block.cdb[i] = static_cast<std::uint8_t>(0xA0 + i);
    block.cdbLength = GetParam().cdbLength;
    const IOReturn result = driver_->execSCSI(&block, nullptr);
    const auto received = device_->ReceivedCommands();
    // Checked before the branch, because a refused length must give its task back just like a sent
    // one.
    EXPECT_EQ(nub_->OutstandingTasks(), 0u);
    if (!GetParam().sent) {
        EXPECT_EQ(result, kIOReturnError);
        EXPECT_TRUE(received.empty());
        return;
    }
    EXPECT_EQ(result, kIOReturnSuccess);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].cdb, Bytes(block.cdb, block.cdb + GetParam().cdbLength));
}

TEST_P(CdbLengthTest, SelectorElevenSendsExactlyTheSupportedLengths) {
    const io_connect_t connection = OpenedClient();
    // Built with 16 real bytes and then given the length under test, so only the length field is
    // out of range, not the helper's input.
    DATAS_APP_TO_KERNEL command = Command(Bytes(16, 0x12), kQUORDirectionNone);
    command.cdbLength = GetParam().cdbLength;
    DATAS_KERNEL_TO_APP reply{};
    ASSERT_EQ(Exec(connection, command, &reply), kIOReturnSuccess);
    // A refused length is reported in the reply and not as a failed call, which is why the call
    // above is expected to succeed for all lengths.
    EXPECT_EQ(reply.result, GetParam().sent ? kIOReturnSuccess : kIOReturnError);
    EXPECT_EQ(device_->ReceivedCommands().size(), GetParam().sent ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, CdbLengthTest,
                         ::testing::Values(LengthCase{6, true}, LengthCase{10, true},
                                           LengthCase{12, true}, LengthCase{16, true},
                                           LengthCase{8, false}, LengthCase{0, false},
                                           LengthCase{17, false}, LengthCase{0xFFFFFFFF, false}),
                         [](const auto& info) { return std::to_string(info.param.cdbLength); });

class ExecScsiTest : public KextFixture {};

// Follows one outgoing command all the way. The descriptor is given no data length, so the
// expected transfer count of 16 can only come from the buffer.
TEST_F(ExecScsiTest, ModeSwitchBlockGoesOutAsTwelveBytesWithSixteenBytesToTheDevice) {
    Bytes switchBlock(16, 0);
    switchBlock[4] = 2;
    const auto buffer = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, 16);
    buffer->writeBytes(0, switchBlock.data(), switchBlock.size());
    command_descriptor block{};
    const Bytes cdb = ModeSwitchCdb();
    std::memcpy(block.cdb, cdb.data(), cdb.size());
    block.cdbLength = 12;
    block.direction = kQUORDirectionHostToDevice;
    block.timeout = 10000;

    EXPECT_EQ(driver_->execSCSI(&block, buffer), kIOReturnSuccess);
    const auto received = device_->ReceivedCommands();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].cdb, cdb);
    EXPECT_EQ(received[0].direction, kSCSIDataTransfer_FromInitiatorToTarget);
    EXPECT_EQ(received[0].requestedTransferCount, 16u);
    EXPECT_EQ(received[0].timeoutMs, 10000u);
    EXPECT_EQ(received[0].dataOut, switchBlock);
    // The driver must undo its own prepare before it returns, so that the caller gets the buffer
    // back as it handed it over.
    EXPECT_FALSE(buffer->isPrepared());
}

// The length of 6 is a supported one, so the direction is the only reason left for refusing the
// command.
TEST_F(ExecScsiTest, UnknownDirectionIsRefusedBeforeAnythingIsSent) {
    command_descriptor block{};
    block.cdbLength = 6;
    block.direction = 3;
    EXPECT_EQ(driver_->execSCSI(&block, nullptr), kIOReturnError);
    EXPECT_TRUE(device_->ReceivedCommands().empty());
    EXPECT_EQ(nub_->OutstandingTasks(), 0u);
}

TEST_F(ExecScsiTest, MissingBlockIsAnArgumentFailure) {
    EXPECT_EQ(driver_->execSCSI(nullptr, nullptr), kQUORReturnBadArgument);
}

TEST_F(ExecScsiTest, NoFreeTaskIsAnErrorWithoutSending) {
    std::vector<SCSITaskIdentifier> held;
    // Takes tasks until the pool gives an empty one, so the driver finds none free for either call
    // below.
    while (auto task = nub_->GetSCSITask())
        held.push_back(task);
    command_descriptor block{};
    block.cdbLength = 6;
    EXPECT_EQ(driver_->execSCSI(&block, nullptr), kIOReturnError);
    DATAS_APP_TO_KERNEL command = Command(Bytes(6, 0), kQUORDirectionNone);
    DATAS_KERNEL_TO_APP reply{};
    // The Vexa path returns the error directly here; through selector 11 the same failure would
    // show only in the reply.
    EXPECT_EQ(driver_->execSCSIVexa(&command, nullptr, &reply), kIOReturnError);
    EXPECT_TRUE(device_->ReceivedCommands().empty());
    // Given back by hand, since these tasks were taken by the test and the driver never saw them.
    for (const auto& task : held)
        nub_->ReleaseSCSITask(task);
}

// The device goes away before the command is built, so the failure must come from the driver's
// side without any command being recorded.
TEST_F(ExecScsiTest, CommandsAfterTheCameraLeftFailWithoutReachingIt) {
    nub_->terminate();
    command_descriptor block{};
    block.cdbLength = 6;
    EXPECT_EQ(driver_->execSCSI(&block, nullptr), kIOReturnError);
    EXPECT_TRUE(device_->ReceivedCommands().empty());
}

} // namespace
