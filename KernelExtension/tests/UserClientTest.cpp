/*
 * Calls the user client's selectors through the IOKit connection calls, on a scripted SCSI device
 * that records the commands it receives. The tests start with the size table and with who holds
 * the driver, then follow staging buffers through their life: prepared or made by a command,
 * filled or read in pieces of up to 2048 bytes, and ended by a command, a full read or the camera
 * leaving. Staging works on a connection that has not opened the driver, while commands need it
 * open. A handle belongs to the client that got it, and once ended it is answered with
 * kQUORReturnBadArgument. Refusal tests also check that no command reached the device.
 */
#include "support/KextFixture.h"

#include "IOLog.h"
#include "RYXDeviceType00Client.h"

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Client = com_quor_driver_dodudaDeviceInfo00UserClient;

// Bytes rise by 7 and wrap at 256: seed 1 gives 1, 8, 15 and so on. As 7 is odd, 256 neighbouring
// bytes all differ, so a small shift or a lost byte shows in a comparison. The seed keeps one
// test's data apart from another's.
Bytes Pattern(std::size_t size, std::uint8_t seed = 1) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// The sizes a caller must use, written out here rather than read from the table.
struct MethodShape {
    std::uint32_t selector;
    std::uint32_t scalarIn;
    std::size_t structIn;
    std::size_t structOut;
};

const MethodShape kShapes[] = {
    {0, 0, 0, 0},      {1, 0, 0, 0},    {2, 0, 128, 512}, {3, 0, 4072, 512},   {4, 0, 56, 512},
    {5, 0, 4024, 512}, {6, 0, 48, 512}, {7, 0, 48, 1024}, {8, 0, 4048, 1024},  {9, 0, 112, 512},
    {10, 0, 48, 512},  {11, 0, 37, 16}, {12, 1, 0, 2068}, {13, 0, 2068, 2068}, {14, 0, 2068, 2068},
};

class MethodShapeTest : public KextFixture, public ::testing::WithParamInterface<MethodShape> {
protected:
    IOReturn CallShaped(io_connect_t connection, std::uint32_t scalarIn, std::size_t structIn,
                        std::size_t structOut, std::uint32_t scalarOut = 0) {
        // The value 16 matters for selector 12, whose scalar is a buffer size: it lets a call with
        // the right shape succeed there.
        const std::vector<std::uint64_t> scalars(scalarIn, 16);
        Bytes in(structIn);
        Bytes out(structOut);
        std::vector<std::uint64_t> scalarsOut(scalarOut);
        // The call takes both output sizes by pointer and may write them back, so they get
        // variables of their own.
        std::uint32_t scalarOutCount = scalarOut;
        std::size_t outSize = structOut;
        return IOConnectCallMethod(connection, GetParam().selector, scalars.data(), scalarIn,
                                   in.data(), structIn, scalarsOut.data(), &scalarOutCount,
                                   out.data(), &outSize);
    }
};

TEST_P(MethodShapeTest, EveryCountOrSizeOffByOneIsRefusedBeforeAnythingRuns) {
    // The driver is open for this client, so a refusal cannot come from a missing open. Each call
    // below has one number wrong and the rest exact.
    const io_connect_t connection = OpenedClient();
    const MethodShape& shape = GetParam();
    EXPECT_EQ(CallShaped(connection, shape.scalarIn + 1, shape.structIn, shape.structOut),
              kIOReturnBadArgument);
    EXPECT_EQ(CallShaped(connection, shape.scalarIn, shape.structIn + 1, shape.structOut),
              kIOReturnBadArgument);
    EXPECT_EQ(CallShaped(connection, shape.scalarIn, shape.structIn, shape.structOut + 1),
              kIOReturnBadArgument);
    EXPECT_EQ(CallShaped(connection, shape.scalarIn, shape.structIn, shape.structOut, 1),
              kIOReturnBadArgument);
    // The guards keep the unsigned counts from wrapping below zero where the exact value is
    // already 0.
    if (shape.scalarIn > 0) {
        EXPECT_EQ(CallShaped(connection, shape.scalarIn - 1, shape.structIn, shape.structOut),
                  kIOReturnBadArgument);
    }
    if (shape.structIn > 0) {
        EXPECT_EQ(CallShaped(connection, shape.scalarIn, shape.structIn - 1, shape.structOut),
                  kIOReturnBadArgument);
    }
    if (shape.structOut > 0) {
        EXPECT_EQ(CallShaped(connection, shape.scalarIn, shape.structIn, shape.structOut - 1),
                  kIOReturnBadArgument);
    }
    EXPECT_TRUE(device_->ReceivedCommands().empty());
}

TEST_P(MethodShapeTest, ExactSizesPassTheTableCheck) {
    const io_connect_t connection = OpenConnection();
    const MethodShape& shape = GetParam();
    // The call may still fail later, as the driver is not open and the structures are zero. Those
    // refusals use other codes: a zero handle gives kQUORReturnBadArgument, which is distinct from
    // the table's kIOReturnBadArgument.
    EXPECT_NE(CallShaped(connection, shape.scalarIn, shape.structIn, shape.structOut),
              kIOReturnBadArgument);
}

INSTANTIATE_TEST_SUITE_P(Selectors, MethodShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::to_string(info.param.selector); });

class UserClientTest : public KextFixture {};

TEST_F(UserClientTest, SelectorsOutsideTheTableAreUnsupported) {
    const io_connect_t connection = OpenConnection();
    // The table ends at 14, so 15 is the first selector past it, and the largest 32-bit value
    // would show an index taken as signed.
    for (const std::uint32_t selector : {15u, 16u, 0xFFFFFFFFu}) {
        std::size_t none = 0;
        EXPECT_EQ(Call(connection, selector, {}, nullptr, 0, nullptr, &none), kIOReturnUnsupported)
            << selector;
    }
}

TEST_F(UserClientTest, StartWritesTheVersionLineToTheKernelLog) {
    // The capture has to exist before the connection is opened, because the line is written while
    // the client starts.
    IOLogCapture log;
    const io_connect_t connection = OpenConnection();
    ASSERT_NE(connection, IO_OBJECT_NULL);
    const auto texts = log.Texts();
    ASSERT_EQ(texts.size(), 1u);
    // With position 0, rfind can match only at the start of the text, so this is a prefix check.
    // What stands between the brackets is left open.
    EXPECT_EQ(
        texts[0].rfind("kext version 20110131 > com_quor_driver_dodudaDeviceInfo00UserClient[", 0),
        0u);
    EXPECT_NE(texts[0].find("]::start("), std::string::npos);
    EXPECT_EQ(texts[0].back(), '\n');
}

TEST_F(UserClientTest, OneClientAtATimeHoldsTheDriver) {
    const io_connect_t first = OpenConnection();
    const io_connect_t second = OpenConnection();
    std::size_t none = 0;
    EXPECT_EQ(Call(first, kQUOROpenUserClient, {}, nullptr, 0, nullptr, &none), kIOReturnSuccess);
    // Opening again by the holder succeeds but is not counted: the single close further down frees
    // the driver, and the next one finds it not open.
    EXPECT_EQ(Call(first, kQUOROpenUserClient, {}, nullptr, 0, nullptr, &none), kIOReturnSuccess);
    EXPECT_EQ(Call(second, kQUOROpenUserClient, {}, nullptr, 0, nullptr, &none),
              kIOReturnExclusiveAccess);
    // A client that does not hold the driver cannot close it for the one that does.
    EXPECT_EQ(Call(second, kQUORCloseUserClient, {}, nullptr, 0, nullptr, &none), kIOReturnNotOpen);
    EXPECT_EQ(Call(first, kQUORCloseUserClient, {}, nullptr, 0, nullptr, &none), kIOReturnSuccess);
    EXPECT_EQ(Call(first, kQUORCloseUserClient, {}, nullptr, 0, nullptr, &none), kIOReturnNotOpen);
    EXPECT_EQ(Call(second, kQUOROpenUserClient, {}, nullptr, 0, nullptr, &none), kIOReturnSuccess);
}

TEST_F(UserClientTest, ClosingTheConnectionGivesTheDriverBack) {
    const io_connect_t first = OpenedClient();
    const io_connect_t second = OpenConnection();
    // The first client never calls its close selector here; closing the connection has to release
    // the driver by itself.
    ASSERT_EQ(IOServiceClose(first), kIOReturnSuccess);
    std::size_t none = 0;
    EXPECT_EQ(Call(second, kQUOROpenUserClient, {}, nullptr, 0, nullptr, &none), kIOReturnSuccess);
    // The closed connection is no longer a valid handle, so the call fails before it gets to a
    // client.
    EXPECT_EQ(Call(first, kQUOROpenUserClient, {}, nullptr, 0, nullptr, &none),
              kIOReturnBadArgument);
}

TEST_F(UserClientTest, CommandsNeedTheDriverOpenForThisClient) {
    const io_connect_t connection = OpenConnection();
    DATAS_KERNEL_TO_APP reply{};
    EXPECT_EQ(Exec(connection, Command(ModeSwitchCdb(), kQUORDirectionNone), &reply),
              kIOReturnNotOpen);
    // The reply started as zero, so this value shows that it is written even when the call is
    // refused.
    EXPECT_EQ(reply.result, kIOReturnError);
    SCSI_COMMAND_DESC desc{};
    // A valid length leaves the missing open as the reason for the refusal.
    desc.descriptor.cdbLength = 6;
    SCSI_COMMAND_DATA data{};
    EXPECT_EQ(CallStruct(connection, kQUORExecSCSIOldCompatible, desc, &data), kIOReturnNotOpen);
    EXPECT_TRUE(device_->ReceivedCommands().empty());
}

TEST_F(UserClientTest, CameraLeavingClosesTheClientAndItsBuffers) {
    const io_connect_t connection = OpenedClient();
    const std::uint64_t handle = StagedBuffer(connection, Pattern(100));
    nub_->terminate();
    EXPECT_FALSE(driver_->isOpen());
    std::size_t none = 0;
    // The connection outlives the camera, so calls still reach the client, which answers that it
    // has lost its driver.
    EXPECT_EQ(Call(connection, kQUOROpenUserClient, {}, nullptr, 0, nullptr, &none),
              kIOReturnNotAttached);
    DATAS_BUFFER_DATA block{};
    block.bufferHandle = handle;
    EXPECT_EQ(Read(connection, &block), kQUORReturnBadArgument);
}

TEST_F(UserClientTest, PiecesOfFiveThousandBytesAndOneTooMany) {
    const io_connect_t connection = OpenConnection();
    DATAS_BUFFER_DATA block{};
    ASSERT_EQ(Prepare(connection, 5000, &block), kIOReturnSuccess);
    EXPECT_NE(block.bufferHandle, 0u);
    EXPECT_EQ(block.size, 5000u);
    EXPECT_EQ(block.offset, 0u);
    EXPECT_EQ(block.length, 0u);
    const Bytes data = Pattern(5000);
    // The pieces add up to the whole buffer: 2048 + 2048 + 904 = 5000. Fill moves block.offset on,
    // so the next piece needs no new position.
    for (const auto& [from, count] : {std::pair{0, 2048}, {2048, 2048}, {4096, 904}}) {
        ASSERT_EQ(Fill(connection, &block, Bytes(data.begin() + from, data.begin() + from + count)),
                  kIOReturnSuccess);
        EXPECT_EQ(block.offset, static_cast<std::uint32_t>(from + count));
    }
    // Kept aside because Fill writes its answer into block, and the read at the end must name the
    // same buffer.
    const std::uint64_t handle = block.bufferHandle;
    // One byte past the end fails with kIOReturnError and also ends the buffer, which is why the
    // same call then finds no such handle.
    EXPECT_EQ(Fill(connection, &block, Bytes(1, 0xEE)), kIOReturnError);
    EXPECT_EQ(Fill(connection, &block, Bytes(1, 0xEE)), kQUORReturnBadArgument);
    DATAS_BUFFER_DATA read{};
    read.bufferHandle = handle;
    EXPECT_EQ(Read(connection, &read), kQUORReturnBadArgument);
}

TEST_F(UserClientTest, PieceLongerThanTheDataFieldFailsAndReleasesTheBuffer) {
    const io_connect_t connection = OpenConnection();
    DATAS_BUFFER_DATA block{};
    ASSERT_EQ(Prepare(connection, 5000, &block), kIOReturnSuccess);
    DATAS_BUFFER_DATA in = block;
    // The data field holds 2048 bytes. The buffer has room for 5000, so it is the field's limit
    // that refuses this piece.
    in.length = 2049;
    DATAS_BUFFER_DATA out{};
    EXPECT_EQ(CallStruct(connection, kQUORFillDataA2K, in, &out), kIOReturnError);
    EXPECT_EQ(Fill(connection, &block, Bytes(1)), kQUORReturnBadArgument);
}

TEST_F(UserClientTest, PieceWhoseEndOverflowsIsRefused) {
    const io_connect_t connection = OpenConnection();
    DATAS_BUFFER_DATA block{};
    ASSERT_EQ(Prepare(connection, 5000, &block), kIOReturnSuccess);
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would pass a plain check against 5000.
    block.offset = 0xFFFFFFFF;
    EXPECT_EQ(Fill(connection, &block, Bytes(2)), kIOReturnError);
}

TEST_F(UserClientTest, HostToDeviceCommandSendsTheStagedBytesAndConsumesTheHandle) {
    const io_connect_t connection = OpenedClient();
    const Bytes data = Pattern(5000);
    const std::uint64_t handle = StagedBuffer(connection, data);
    DATAS_KERNEL_TO_APP reply{};
    ASSERT_EQ(
        Exec(connection, Command(ModeSwitchCdb(), kQUORDirectionHostToDevice, handle), &reply),
        kIOReturnSuccess);
    EXPECT_EQ(reply.result, kIOReturnSuccess);
    EXPECT_EQ(reply.sense, 0u);
    const auto received = device_->ReceivedCommands();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].cdb, ModeSwitchCdb());
    EXPECT_EQ(received[0].direction, kSCSIDataTransfer_FromInitiatorToTarget);
    // Command was given no length here; the count comes from the size of the staged buffer.
    EXPECT_EQ(received[0].requestedTransferCount, 5000u);
    EXPECT_EQ(received[0].timeoutMs, 10000u);
    EXPECT_EQ(received[0].dataOut, data);

    // The first command used the handle up, so repeating it is refused and the device still has
    // one command.
    EXPECT_EQ(
        Exec(connection, Command(ModeSwitchCdb(), kQUORDirectionHostToDevice, handle), &reply),
        kQUORReturnBadArgument);
    EXPECT_EQ(device_->ReceivedCommands().size(), 1u);
}

TEST_F(UserClientTest, HostToDeviceCommandWithoutHandleHasNoDataPhase) {
    const io_connect_t connection = OpenedClient();
    DATAS_KERNEL_TO_APP reply{};
    ASSERT_EQ(Exec(connection, Command(ModeSwitchCdb(), kQUORDirectionHostToDevice), &reply),
              kIOReturnSuccess);
    const auto received = device_->ReceivedCommands();
    ASSERT_EQ(received.size(), 1u);
    // The direction says host to device, but without a buffer there is nothing to send. Handle 0
    // means "no buffer" here and is not an error.
    EXPECT_EQ(received[0].requestedTransferCount, 0u);
    EXPECT_EQ(reply.bufferHandle, 0u);
}

TEST_F(UserClientTest, CommandReleasesTheNamedBufferWhateverTheDirection) {
    const io_connect_t connection = OpenedClient();
    const std::uint64_t handle = StagedBuffer(connection, Pattern(10));
    DATAS_KERNEL_TO_APP reply{};
    ASSERT_EQ(Exec(connection, Command(ModeSwitchCdb(), kQUORDirectionNone, handle), &reply),
              kIOReturnSuccess);
    // Direction none sends no data although a buffer is named, yet the read below finds the buffer
    // gone.
    EXPECT_EQ(device_->ReceivedCommands().at(0).requestedTransferCount, 0u);
    DATAS_BUFFER_DATA block{};
    block.bufferHandle = handle;
    EXPECT_EQ(Read(connection, &block), kQUORReturnBadArgument);
}

TEST_F(UserClientTest, HandleOfAnotherClientIsRefused) {
    const io_connect_t owner = OpenedClient();
    const io_connect_t other = OpenConnection();
    const std::uint64_t handle = StagedBuffer(owner, Pattern(100));

    DATAS_BUFFER_DATA block{};
    block.bufferHandle = handle;
    EXPECT_EQ(Fill(other, &block, Bytes(4)), kQUORReturnBadArgument);
    EXPECT_EQ(Read(other, &block), kQUORReturnBadArgument);
    // The owner's buffer is untouched by the refusals.
    DATAS_BUFFER_DATA own{};
    // The size field stays zero and the read still returns the 100 staged bytes, so the length
    // comes from the buffer and not from the caller.
    own.bufferHandle = handle;
    ASSERT_EQ(Read(owner, &own), kIOReturnSuccess);
    EXPECT_EQ(Bytes(own.data, own.data + own.length), Pattern(100));
}

TEST_F(UserClientTest, HandleNeverGivenOutIsRefused) {
    const io_connect_t connection = OpenedClient();
    // The middle value has its low 32 bits all zero, so it would look like handle 0 if it were cut
    // to 32 bits.
    for (const std::uint64_t handle :
         {std::uint64_t{0}, std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
        DATAS_BUFFER_DATA block{};
        block.bufferHandle = handle;
        EXPECT_EQ(Fill(connection, &block, Bytes(4)), kQUORReturnBadArgument);
        EXPECT_EQ(Read(connection, &block), kQUORReturnBadArgument);
        DATAS_KERNEL_TO_APP reply{};
        // Handle 0 is left out because a command takes it as "no buffer" and would run.
        if (handle != 0) {
            EXPECT_EQ(Exec(connection, Command(ModeSwitchCdb(), kQUORDirectionHostToDevice, handle),
                           &reply),
                      kQUORReturnBadArgument);
        }
    }
    EXPECT_TRUE(device_->ReceivedCommands().empty());
}

TEST_F(UserClientTest, ReadingThreeThousandBytesTakesTwoPiecesAndEndsTheHandle) {
    const io_connect_t connection = OpenedClient();
    const Bytes data = Pattern(3000, 9);
    // The reply has to be scripted before the command is sent. Its 3000 bytes make one full piece
    // and a remainder of 952.
    auto reply = ScriptedScsiDevice::Good();
    reply.dataIn = data;
    device_->SetReply(reply);
    DATAS_KERNEL_TO_APP answer{};
    ASSERT_EQ(Exec(connection,
                   Command({0x28, 0, 0, 0, 0, 0, 0, 0, 6, 0}, kQUORDirectionDeviceToHost, 0, 3000),
                   &answer),
              kIOReturnSuccess);
    EXPECT_EQ(answer.result, kIOReturnSuccess);
    ASSERT_NE(answer.bufferHandle, 0u);
    EXPECT_EQ(device_->ReceivedCommands().at(0).requestedTransferCount, 3000u);

    DATAS_BUFFER_DATA block{};
    block.bufferHandle = answer.bufferHandle;
    block.size = 3000;
    ASSERT_EQ(Read(connection, &block), kIOReturnSuccess);
    EXPECT_EQ(block.length, 2048u);
    EXPECT_EQ(block.offset, 2048u);
    EXPECT_EQ(block.bufferHandle, answer.bufferHandle);
    // Copied out now, because the next read reuses the same block and overwrites its data.
    Bytes got(block.data, block.data + block.length);
    ASSERT_EQ(Read(connection, &block), kIOReturnSuccess);
    EXPECT_EQ(block.length, 952u);
    EXPECT_EQ(block.offset, 3000u);
    // A zero handle tells the caller that the last piece has been read; the buffer ended with it.
    EXPECT_EQ(block.bufferHandle, 0u);
    got.insert(got.end(), block.data, block.data + block.length);
    EXPECT_EQ(got, data);

    block.bufferHandle = answer.bufferHandle;
    EXPECT_EQ(Read(connection, &block), kQUORReturnBadArgument);
}

TEST_F(UserClientTest, ReadIsBoundedByTheBuffersOwnCapacity) {
    const io_connect_t connection = OpenConnection();
    DATAS_BUFFER_DATA block{};
    ASSERT_EQ(Prepare(connection, 3000, &block), kIOReturnSuccess);
    const std::uint64_t handle = block.bufferHandle;
    // The caller's size is far too large on purpose. What remains is worked out from the real
    // capacity: 3000 - 2048 = 952.
    block.size = 0xFFFFFFFF;
    block.offset = 2048;
    ASSERT_EQ(Read(connection, &block), kIOReturnSuccess);
    EXPECT_EQ(block.length, 952u);
    EXPECT_EQ(block.bufferHandle, 0u);

    ASSERT_EQ(Prepare(connection, 3000, &block), kIOReturnSuccess);
    block.size = 0xFFFFFFFF;
    // One byte beyond the capacity of 3000, where a subtraction in unsigned numbers would wrap.
    // The failed read also ends the buffer.
    block.offset = 3001;
    EXPECT_EQ(Read(connection, &block), kIOReturnError);
    EXPECT_EQ(Read(connection, &block), kQUORReturnBadArgument);
    EXPECT_NE(handle, block.bufferHandle);
}

TEST_F(UserClientTest, NewBuffersReadBackAsZeros) {
    const io_connect_t connection = OpenConnection();
    DATAS_BUFFER_DATA block{};
    ASSERT_EQ(Prepare(connection, 2048, &block), kIOReturnSuccess);
    // Filled with another value first, so that the zeros can only have come from the read.
    std::memset(block.data, 0xAB, sizeof block.data);
    ASSERT_EQ(Read(connection, &block), kIOReturnSuccess);
    EXPECT_EQ(Bytes(block.data, block.data + block.length), Bytes(2048, 0));
}

TEST_F(UserClientTest, BufferSizeAboveTheCapIsRefused) {
    const io_connect_t connection = OpenedClient();
    DATAS_BUFFER_DATA block{};
    EXPECT_EQ(Prepare(connection, Client::kMaxStagingBufferSize + 1, &block),
              kQUORReturnBadArgument);
    EXPECT_EQ(Prepare(connection, 0xFFFFFFFF, &block), kQUORReturnBadArgument);
    ASSERT_EQ(Prepare(connection, Client::kMaxStagingBufferSize, &block), kIOReturnSuccess);
    // Only the scalar's low 32 bits are the size.
    ASSERT_EQ(Prepare(connection, (std::uint64_t{1} << 32) | 16, &block), kIOReturnSuccess);
    EXPECT_EQ(block.size, 16u);

    DATAS_KERNEL_TO_APP reply{};
    // The cap also holds for the buffer a reading command needs for its answer, and it is checked
    // before the command goes out.
    EXPECT_EQ(Exec(connection,
                   Command({0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kQUORDirectionDeviceToHost, 0,
                           Client::kMaxStagingBufferSize + 1),
                   &reply),
              kQUORReturnBadArgument);
    EXPECT_TRUE(device_->ReceivedCommands().empty());
}

TEST_F(UserClientTest, BufferCountIsCappedPerClient) {
    const io_connect_t connection = OpenedClient();
    // One block per buffer keeps the handles, so that a place can be given back at the end.
    std::vector<DATAS_BUFFER_DATA> blocks(Client::kMaxStagingBuffers);
    for (auto& block : blocks)
        ASSERT_EQ(Prepare(connection, 16, &block), kIOReturnSuccess);
    DATAS_BUFFER_DATA extra{};
    EXPECT_EQ(Prepare(connection, 16, &extra), kQUORReturnBadArgument);
    SCSI_MEMORY_BLOCK memoryBlock{};
    // Above the forty bytes a memory block needs, so the full count is the reason for the refusal.
    memoryBlock.size = 64;
    SCSI_COMMAND_DATA data{};
    EXPECT_EQ(CallStruct(connection, kQUORPrepareMemoryBlock, memoryBlock, &data),
              kQUORReturnBadArgument);
    DATAS_KERNEL_TO_APP reply{};
    // A command that reads needs a staging buffer for its answer, so it too is refused when no
    // place is left, before the device sees it.
    EXPECT_EQ(Exec(connection,
                   Command({0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kQUORDirectionDeviceToHost, 0, 16),
                   &reply),
              kQUORReturnBadArgument);
    EXPECT_TRUE(device_->ReceivedCommands().empty());

    // Another client has its own allowance.
    const io_connect_t other = OpenConnection();
    EXPECT_EQ(Prepare(other, 16, &extra), kIOReturnSuccess);
    // Reading a buffer to its end gives its place back.
    ASSERT_EQ(Read(connection, &blocks[0]), kIOReturnSuccess);
    EXPECT_EQ(Prepare(connection, 16, &extra), kIOReturnSuccess);
}

TEST_F(UserClientTest, UnknownDirectionIsRefused) {
    const io_connect_t connection = OpenedClient();
    DATAS_KERNEL_TO_APP reply{};
    EXPECT_EQ(Exec(connection, Command(ModeSwitchCdb(), 3), &reply), kQUORReturnBadArgument);
    EXPECT_EQ(reply.result, kIOReturnError);
    EXPECT_TRUE(device_->ReceivedCommands().empty());
}

TEST_F(UserClientTest, MemoryBlockNeedsRoomForItsFortyInitialBytes) {
    const io_connect_t connection = OpenConnection();
    SCSI_MEMORY_BLOCK in{};
    // Values 1 to 40, so that a wrong start or order shows when the block is read back.
    std::iota(std::begin(in.initialData), std::end(in.initialData), std::uint8_t{1});
    SCSI_COMMAND_DATA out{};
    for (const std::uint32_t size : {0u, 1u, 39u}) {
        in.size = size;
        EXPECT_EQ(CallStruct(connection, kQUORPrepareMemoryBlock, in, &out), kQUORReturnBadArgument)
            << size;
    }
    in.size = 40;
    ASSERT_EQ(CallStruct(connection, kQUORPrepareMemoryBlock, in, &out), kIOReturnSuccess);
    EXPECT_EQ(out.size, 40u);
    // The offset starts behind the forty initial bytes, ready for the first fill to append.
    EXPECT_EQ(out.offset, 40u);
    DATAS_BUFFER_DATA block{};
    block.bufferHandle = out.bufferHandle;
    ASSERT_EQ(Read(connection, &block), kIOReturnSuccess);
    EXPECT_EQ(Bytes(block.data, block.data + block.length),
              Bytes(std::begin(in.initialData), std::end(in.initialData)));
}

TEST_F(UserClientTest, FillDataAppendsWithinTheMemoryBlock) {
    const io_connect_t connection = OpenConnection();
    SCSI_MEMORY_BLOCK memoryBlock{};
    memoryBlock.size = 64;
    SCSI_COMMAND_DATA made{};
    ASSERT_EQ(CallStruct(connection, kQUORPrepareMemoryBlock, memoryBlock, &made),
              kIOReturnSuccess);

    SCSI_FILL_DATA fill{};
    fill.bufferHandle = made.bufferHandle;
    fill.size = made.size;
    fill.offset = made.offset;
    // Fits exactly: offset 40 plus 24 bytes is the block's 64.
    fill.length = 24;
    std::memset(fill.data, 0x5A, fill.length);
    SCSI_COMMAND_DATA out{};
    ASSERT_EQ(CallStruct(connection, kQUORFillData, fill, &out), kIOReturnSuccess);
    EXPECT_EQ(out.bufferHandle, made.bufferHandle);
    EXPECT_EQ(out.offset, 64u);
    EXPECT_EQ(out.length, 0u);

    // One byte past the end. Unlike the 2048-byte fill, a failure here keeps the buffer: the next
    // call still gets kIOReturnError, not the code for an unknown handle.
    fill.offset = 64;
    fill.length = 1;
    EXPECT_EQ(CallStruct(connection, kQUORFillData, fill, &out), kIOReturnError);
    fill.offset = 0;
    fill.length = 4005;
    EXPECT_EQ(CallStruct(connection, kQUORFillData, fill, &out), kIOReturnError);
    // Moves to a handle this client was never given, with a length that would fit, so the handle
    // itself is what is refused.
    fill.bufferHandle += 1000;
    fill.length = 1;
    EXPECT_EQ(CallStruct(connection, kQUORFillData, fill, &out), kQUORReturnBadArgument);
}

TEST_F(UserClientTest, RawAddressSelectorsAreRefused) {
    const io_connect_t connection = OpenedClient();
    SCSI_COMMAND_DESC_MEMORYBLOCK in{};
    in.descriptor.cdbLength = 6;
    in.length = 16;
    // A real address with a matching length on an open driver, so the refusal comes from the
    // selector and not from bad values.
    in.address = reinterpret_cast<std::uintptr_t>(&in);
    SCSI_COMMAND_DATA out{};
    EXPECT_EQ(CallStruct(connection, kQUORSendMemoryBlock, in, &out), kIOReturnUnsupported);
    EXPECT_EQ(CallStruct(connection, kQUORSendMemoryBlockEPO, in, &out), kIOReturnUnsupported);
    EXPECT_TRUE(device_->ReceivedCommands().empty());
}

// Selectors 2, 3, 7, 8 and 9 run the descriptor's command on a kernel buffer that starts
// with the structure's data bytes.
struct KernelBufferCase {
    std::uint32_t selector;
    // The 32 bytes of the descriptor plus dataSize: for selector 2 that is 32 + 96 = 128.
    std::size_t inSize;
    std::size_t dataSize;
    // What the device is asked to transfer. It can exceed dataSize, and the rest of the buffer is
    // zero.
    std::size_t bufferSize;
    std::size_t outSize;
    // How many bytes of the buffer come back in the output; 0 means the test does not look at the
    // output's content.
    std::size_t copiedBack;
};

class KernelBufferTest : public KextFixture,
                         public ::testing::WithParamInterface<KernelBufferCase> {};

TEST_P(KernelBufferTest, DataGoesOutFromTheKernelBuffer) {
    const io_connect_t connection = OpenedClient();
    const KernelBufferCase& kernelCase = GetParam();
    Bytes in(kernelCase.inSize, 0);
    command_descriptor descriptor{};
    descriptor.cdb[0] = 0x2A;
    descriptor.cdbLength = 10;
    descriptor.direction = kQUORDirectionHostToDevice;
    descriptor.timeout = 500;
    std::memcpy(in.data(), &descriptor, sizeof descriptor);
    const Bytes data = Pattern(kernelCase.dataSize, 3);
    // The data follows the descriptor without a gap, in the layout the selectors read.
    std::memcpy(in.data() + sizeof descriptor, data.data(), data.size());
    Bytes out(kernelCase.outSize);
    std::size_t outSize = out.size();

    ASSERT_EQ(Call(connection, kernelCase.selector, {}, in.data(), in.size(), out.data(), &outSize),
              kIOReturnSuccess);
    EXPECT_EQ(outSize, kernelCase.outSize);
    const auto received = device_->ReceivedCommands();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].requestedTransferCount, kernelCase.bufferSize);
    EXPECT_EQ(received[0].timeoutMs, 500u);
    // Zeros behind the data are part of what is sent: selector 2 sends its 96 bytes and 416 zeros,
    // 512 in all.
    Bytes expected(kernelCase.bufferSize, 0);
    std::copy(data.begin(), data.end(), expected.begin());
    EXPECT_EQ(received[0].dataOut, expected);
    if (kernelCase.copiedBack != 0) {
        // The buffer is copied back for a sending command as well. Selector 7 returns the first
        // 1024 of its 8192 bytes.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + kernelCase.copiedBack),
                  Bytes(expected.begin(), expected.begin() + kernelCase.copiedBack));
    }
}

TEST_P(KernelBufferTest, CameraNotReadyIsReportedAsSuch) {
    const io_connect_t connection = OpenedClient();
    // The same sense as the camera that is not ready in the mass-storage tests. These selectors
    // have no result field, so the call itself returns the state.
    device_->SetReply(ScriptedScsiDevice::CheckCondition(ScriptedScsiDevice::Sense(9, 0x81, 0x83)));
    Bytes in(GetParam().inSize, 0);
    command_descriptor descriptor{};
    descriptor.cdbLength = 6;
    std::memcpy(in.data(), &descriptor, sizeof descriptor);
    Bytes out(GetParam().outSize);
    std::size_t outSize = out.size();
    EXPECT_EQ(Call(connection, GetParam().selector, {}, in.data(), in.size(), out.data(), &outSize),
              kIOReturnNotReady);
}

INSTANTIATE_TEST_SUITE_P(Selectors, KernelBufferTest,
                         ::testing::Values(KernelBufferCase{2, 128, 96, 512, 512, 512},
                                           KernelBufferCase{3, 4072, 4040, 4040, 512, 0},
                                           KernelBufferCase{7, 48, 16, 8192, 1024, 1024},
                                           KernelBufferCase{8, 4048, 4016, 4016, 1024, 0},
                                           KernelBufferCase{9, 112, 80, 512, 512, 512}),
                         [](const auto& info) { return std::to_string(info.param.selector); });

TEST_F(UserClientTest, DeviceDataComesBackInTheOutputOfSelectorTwo) {
    const io_connect_t connection = OpenedClient();
    auto reply = ScriptedScsiDevice::Good();
    reply.dataIn = Pattern(36, 0x40);
    device_->SetReply(reply);
    SCSI_COMMAND_DESC in{};
    in.descriptor.cdb[0] = 0x12;
    in.descriptor.cdb[4] = 36;
    in.descriptor.cdbLength = 6;
    in.descriptor.direction = kQUORDirectionDeviceToHost;
    SCSI_COMMAND_DATA out{};
    ASSERT_EQ(CallStruct(connection, kQUORExecSCSIOldCompatible, in, &out), kIOReturnSuccess);
    // This selector lays the buffer's bytes over the whole output structure, so they are compared
    // raw from its first byte and not through its fields.
    Bytes got(reinterpret_cast<const std::uint8_t*>(&out),
              reinterpret_cast<const std::uint8_t*>(&out) + 36);
    EXPECT_EQ(got, Pattern(36, 0x40));
}

} // namespace
