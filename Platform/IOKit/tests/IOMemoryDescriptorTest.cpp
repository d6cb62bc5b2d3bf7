/*
 * Exercises buffer descriptors made with a fixed capacity. A table of offset and length pairs
 * drives one write and one read each and compares the returned counts; the other tests cover the
 * initial contents, the length as a movable bound, the pairing of prepare and complete, and null
 * pointers. Transfers here run on buffers that were not prepared.
 */
#include "IOBufferMemoryDescriptor.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct BoundCase {
    const char* name;
    IOByteCount offset;
    IOByteCount length;
    // The part of the request that lies inside the buffer: offset 90 with length 20 leaves 10. In
    // HugeLength, offset plus length would wrap round to 49, so a check on that sum would pass
    // wrongly.
    IOByteCount moved;
};

// On a 100-byte buffer.
const BoundCase kBoundCases[] = {
    {"Inside", 10, 20, 20},
    {"WholeBuffer", 0, 100, 100},
    {"RunsOverTheEnd", 90, 20, 10},
    {"AtTheEnd", 100, 1, 0},
    {"BeyondTheEnd", 101, 1, 0},
    {"HugeOffset", ~IOByteCount{0}, 1, 0},
    {"HugeLength", 50, ~IOByteCount{0}, 50},
    {"Nothing", 0, 0, 0},
};

class MemoryBoundsTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(MemoryBoundsTest, ReadsAndWritesStopAtTheLengthAndSayHowMuchMoved) {
    const BoundCase& bound = GetParam();
    const auto buffer = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, 100);
    ASSERT_NE(buffer, nullptr);
    // HugeLength asks for far more than these 200 bytes, so the descriptor has to cut the length
    // before it touches them.
    const Bytes source(200, 0x7E);
    EXPECT_EQ(buffer->writeBytes(bound.offset, source.data(), bound.length), bound.moved);
    Bytes target(200, 0);
    EXPECT_EQ(buffer->readBytes(bound.offset, target.data(), bound.length), bound.moved);
    // 0x7E differs from the zeros that both buffer and target start with, so a match shows that
    // the written bytes came back.
    EXPECT_EQ(Bytes(target.begin(), target.begin() + bound.moved), Bytes(bound.moved, 0x7E));
}

INSTANTIATE_TEST_SUITE_P(Bounds, MemoryBoundsTest, ::testing::ValuesIn(kBoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IOBufferMemoryDescriptorTest, StartsZeroFilledAtFullCapacity) {
    const auto buffer = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, 64);
    EXPECT_EQ(buffer->getCapacity(), 64u);
    EXPECT_EQ(buffer->getLength(), 64u);
    // Filled with 0xFF so that the zeros found later must come from the buffer.
    Bytes bytes(64, 0xFF);
    ASSERT_EQ(buffer->readBytes(0, bytes.data(), bytes.size()), 64u);
    EXPECT_EQ(bytes, Bytes(64, 0));
}

TEST(IOBufferMemoryDescriptorTest, ShorterLengthBoundsTransfersAndNeverExceedsCapacity) {
    const auto buffer = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, 64);
    buffer->setLength(10);
    const Bytes bytes(64, 1);
    EXPECT_EQ(buffer->writeBytes(0, bytes.data(), bytes.size()), 10u);
    // A length above the capacity is cut to it, 1000 to 64, and may grow again after having been
    // 10.
    buffer->setLength(1000);
    EXPECT_EQ(buffer->getLength(), 64u);
}

TEST(IOBufferMemoryDescriptorTest, EveryPrepareIsMatchedByOneComplete) {
    const auto buffer = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, 8);
    EXPECT_FALSE(buffer->isPrepared());
    EXPECT_EQ(buffer->complete(), kIOReturnNotReady);
    EXPECT_EQ(buffer->prepare(kIODirectionOutIn), kIOReturnSuccess);
    EXPECT_EQ(buffer->prepare(kIODirectionOutIn), kIOReturnSuccess);
    EXPECT_EQ(buffer->complete(), kIOReturnSuccess);
    // Two prepares and one complete leave a count of one, so the buffer still counts as prepared.
    EXPECT_TRUE(buffer->isPrepared());
    EXPECT_EQ(buffer->complete(), kIOReturnSuccess);
    EXPECT_FALSE(buffer->isPrepared());
}

TEST(IOBufferMemoryDescriptorTest, NullBytesMoveNothing) {
    const auto buffer = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, 8);
    EXPECT_EQ(buffer->readBytes(0, nullptr, 8), 0u);
    EXPECT_EQ(buffer->writeBytes(0, nullptr, 8), 0u);
}

} // namespace
