/*
 * Drives the selectors of a single client from several threads at once. The first test lets
 * workers stage, send and receive buffers while another thread uses and releases the same handles;
 * the second closes the connection under running commands. Threads only count unexpected results,
 * and the tests assert on the count, the outstanding tasks and the sent sizes after all threads
 * are joined.
 */
#include "support/KextFixture.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWorkers = 4;
constexpr int kRounds = 150;

// Workers publish each handle in lastHandle_ and the stealing thread picks it up from there, so
// both sides work on the same buffers without any other agreement.
class ConcurrentSelectorsTest : public KextFixture {
protected:
    // What a call may answer while another thread can release the same buffer.
    static bool IsExpected(IOReturn result) {
        // A bad argument is normal here: the handle may have been taken between two calls of the
        // worker that made it.
        return result == kIOReturnSuccess || result == kQUORReturnBadArgument ||
               result == kIOReturnError;
    }

    std::atomic<std::uint64_t> lastHandle_{0};
    std::atomic<int> unexpected_{0};

    void Check(IOReturn result) {
        if (!IsExpected(result))
            ++unexpected_;
    }

    // Stages, sends, receives and reads back, as the library and selector 14 would.
    void Work(io_connect_t connection) {
        for (int round = 0; round < kRounds; ++round) {
            DATAS_BUFFER_DATA block{};
            Check(Prepare(connection, 3000, &block));
            // Published before the fills, so the other thread can hit the buffer while it is still
            // being filled.
            lastHandle_ = block.bufferHandle;
            // The two fills go through the same block and add up to the prepared size: 2048 + 952
            // = 3000.
            Check(Fill(connection, &block, Bytes(2048, 0x11)));
            Check(Fill(connection, &block, Bytes(952, 0x22)));
            DATAS_KERNEL_TO_APP reply{};
            Check(Exec(connection,
                       Command(ModeSwitchCdb(), kQUORDirectionHostToDevice, block.bufferHandle),
                       &reply));
            Check(Exec(
                connection,
                Command({0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kQUORDirectionDeviceToHost, 0, 2500),
                &reply));
            DATAS_BUFFER_DATA read{};
            read.bufferHandle = reply.bufferHandle;
            lastHandle_ = reply.bufferHandle;
            // Ends when the block's handle becomes 0 or a read fails. The result is not counted,
            // since losing the buffer to the other thread is a fair way to stop.
            while (read.bufferHandle != 0 && Read(connection, &read) == kIOReturnSuccess) {
            }
        }
    }

    // Uses and releases whatever buffer a worker made last.
    void Steal(io_connect_t connection, const std::atomic<bool>& done) {
        while (!done) {
            const std::uint64_t handle = lastHandle_;
            DATAS_BUFFER_DATA block{};
            block.bufferHandle = handle;
            // Offset 1000 plus 16 bytes lies inside both kinds of buffer, the staged 3000 and the
            // received 2500.
            block.offset = 1000;
            Check(Fill(connection, &block, Bytes(16, 0x33)));
            // Set again because Fill gets the block by pointer and may have changed it.
            block.bufferHandle = handle;
            Check(Read(connection, &block));
            DATAS_KERNEL_TO_APP reply{};
            // Sending takes the buffer out of the table, which is how this thread pulls it away
            // from its worker.
            Check(Exec(connection, Command(ModeSwitchCdb(), kQUORDirectionHostToDevice, handle),
                       &reply));
        }
    }
};

TEST_F(ConcurrentSelectorsTest, SelectorsOnOneClientFromSeveralThreadsKeepBuffersWhole) {
    auto reply = ScriptedScsiDevice::Good();
    reply.dataIn = Bytes(2500, 0x44);
    device_->SetReply(reply);
    const io_connect_t connection = OpenedClient();

    std::atomic<bool> done{false};
    std::thread stealer([&] { Steal(connection, done); });
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&] { Work(connection); });
    for (auto& worker : workers)
        worker.join();
    // Set only after the workers are joined, so the stealing goes on for as long as they run.
    done = true;
    stealer.join();

    EXPECT_EQ(unexpected_, 0);
    EXPECT_EQ(nub_->OutstandingTasks(), 0u);
    std::set<std::size_t> sizes;
    for (const auto& received : device_->ReceivedCommands()) {
        // Only outgoing commands count; a size such as 2048 would show a buffer sent between two
        // fills with the wrong length.
        if (received.direction == kSCSIDataTransfer_FromInitiatorToTarget)
            sizes.insert(received.dataOut.size());
    }
    // A buffer goes out whole: a staged one, a received one another thread sent on, or none.
    for (const std::size_t size : sizes)
        EXPECT_TRUE(size == 3000 || size == 2500 || size == 0) << size;
}

TEST_F(ConcurrentSelectorsTest, ClosingWhileCommandsRunEndsThemCleanly) {
    const io_connect_t connection = OpenedClient();
    std::atomic<bool> done{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&] {
            while (!done) {
                DATAS_KERNEL_TO_APP reply{};
                const IOReturn result =
                    Exec(connection, Command(ModeSwitchCdb(), kQUORDirectionNone), &reply);
                if (result != kIOReturnSuccess && result != kIOReturnNotOpen &&
                    result != kIOReturnBadArgument)
                    ++unexpected_;
            }
        });
    }
    // Waits for 20 commands so that the close falls among running ones; the deadline keeps the
    // test from hanging if none arrive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (device_->ReceivedCommands().size() < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The workers are still calling at this point, and done is set only afterwards, so calls also
    // arrive on the closed connection.
    EXPECT_EQ(IOServiceClose(connection), kIOReturnSuccess);
    done = true;
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(unexpected_, 0);
    // No worker calls the close selector, so closing the connection alone has to close the driver.
    EXPECT_FALSE(driver_->isOpen());
    EXPECT_EQ(nub_->OutstandingTasks(), 0u);
}

} // namespace
