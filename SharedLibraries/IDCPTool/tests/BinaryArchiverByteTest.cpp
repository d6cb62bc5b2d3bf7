/*
 * Pins the byte layout and the end-of-data behaviour of the in-memory archive writer and reader.
 * The writer cases run through one parameterized test that compares the whole target vector. The
 * reader tests walk a position through small sources and check what is returned, what is consumed
 * and which text an exhausted source throws. Integer reads need all their bytes, whereas
 * byte-block reads accept fewer as long as at least one is left.
 */
#include "BinaryArchiverByte.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using Bytes = std::vector<unsigned char>;

// One write and the bytes it must add. The name becomes part of the test's name, so it has to be
// unique and made of letters, digits or underscores.
struct WriterCase {
    const char* name;
    std::function<void(IArchiveSerializer&)> write;
    Bytes expected;
};

class WriterVectors : public testing::TestWithParam<WriterCase> {};

TEST_P(WriterVectors, AppendsBigEndianBytesAfterWhatIsThere) {
    // The 0xEE already in the vector shows that the writer appends: one that cleared or overwrote
    // the target would lose it.
    Bytes target{0xEE};
    BinaryArchiveSerializerByte writer(target);
    GetParam().write(writer);
    Bytes expected{0xEE};
    expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_EQ(target, expected);
}

const unsigned char abc[] = {0x61, 0x62, 0x63};

INSTANTIATE_TEST_SUITE_P(
    BinaryArchiveSerializerByte, WriterVectors,
    testing::Values(
        WriterCase{"Uint8", [](IArchiveSerializer& w) { w.SetUint8(0xA5); }, {0xA5}},
        WriterCase{"Uint16", [](IArchiveSerializer& w) { w.SetUint16(0x1234); }, {0x12, 0x34}},
        WriterCase{"Uint32One", [](IArchiveSerializer& w) { w.SetUint32(1); }, {0, 0, 0, 1}},
        WriterCase{"Uint32",
                   [](IArchiveSerializer& w) { w.SetUint32(0xDEADBEEF); },
                   {0xDE, 0xAD, 0xBE, 0xEF}},
        WriterCase{
            "BytesPointer", [](IArchiveSerializer& w) { w.SetBytes(abc, 3); }, {0x61, 0x62, 0x63}},
        WriterCase{
            "BytesPointerCountZero", [](IArchiveSerializer& w) { w.SetBytes(nullptr, 0); }, {}},
        WriterCase{"BytesVector",
                   [](IArchiveSerializer& w) {
                       w.SetBytes(Bytes{1, 2});
                   },
                   {1, 2}},
        WriterCase{"BytesEmptyVector", [](IArchiveSerializer& w) { w.SetBytes(Bytes{}); }, {}},
        WriterCase{"Sequence",
                   [](IArchiveSerializer& w) {
                       // Values of 2, 1 and 4 bytes must come out as 7 contiguous bytes, with no
                       // padding between them.
                       w.SetUint16(2);
                       w.SetUint8(3);
                       w.SetUint32(0x04050607);
                   },
                   {0, 2, 3, 4, 5, 6, 7}}),
    [](const testing::TestParamInfo<WriterCase>& info) { return info.param.name; });

// Compares the complete exception text, so both the position reached and the source size are
// pinned. An exception of another type is not caught here and fails the calling test.
void ExpectEndOfData(const std::function<void()>& read, std::size_t offset, std::size_t size) {
    try {
        read();
        FAIL() << "no std::out_of_range";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot exceeding the end of data. (offset=" + std::to_string(offset) +
                      ", size=" + std::to_string(size) + ")");
    }
}

TEST(BinaryArchiveDeserializerByte, ReadsBigEndianIntegers) {
    const Bytes source{0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0x7F};
    BinaryArchiveDeserializerByte reader(source);
    EXPECT_EQ(reader.GetUint16(), 0x1234);
    EXPECT_EQ(reader.GetUint32(), 0xDEADBEEFu);
    EXPECT_EQ(reader.GetUint8(), 0x7F);
    EXPECT_EQ(reader.GetRemainingSize(), 0u);
}

TEST(BinaryArchiveDeserializerByte, IntegerCutByTheEndConsumesWhatItReadThenThrows) {
    const Bytes source{0x00, 0x01, 0x02};
    BinaryArchiveDeserializerByte reader(source);
    EXPECT_EQ(reader.GetUint16(), 1);
    // One byte is left for a two-byte read. It is consumed before the failure, hence offset 3 of 3
    // and nothing remaining afterwards: a failed integer read does not go back.
    ExpectEndOfData([&] { reader.GetUint16(); }, 3, 3);
    EXPECT_EQ(reader.GetRemainingSize(), 0u);
}

TEST(BinaryArchiveDeserializerByte, EmptySourceThrowsForEveryNonEmptyRead) {
    const Bytes source;
    BinaryArchiveDeserializerByte reader(source);
    Bytes vector{9, 9};
    unsigned char buffer[2] = {9, 9};
    // Each failing read must leave the position at 0, or the offset expected by the next line
    // would be wrong.
    ExpectEndOfData([&] { reader.GetUint8(); }, 0, 0);
    ExpectEndOfData([&] { reader.GetUint16(); }, 0, 0);
    ExpectEndOfData([&] { reader.GetUint32(); }, 0, 0);
    ExpectEndOfData([&] { reader.GetBytes(buffer, 1); }, 0, 0);
    ExpectEndOfData([&] { reader.GetBytes(vector, 1); }, 0, 0);
}

TEST(BinaryArchiveDeserializerByte, CountZeroReadsNothingEvenAtTheEnd) {
    const Bytes source;
    BinaryArchiveDeserializerByte reader(source);
    Bytes vector{9, 9};
    // A null buffer is fine with count 0, and the end of the source is no error when nothing is
    // asked for. The vector form still empties its target.
    EXPECT_EQ(reader.GetBytes(nullptr, 0), 0u);
    EXPECT_EQ(reader.GetBytes(vector, 0), 0u);
    EXPECT_TRUE(vector.empty());
}

TEST(BinaryArchiveDeserializerByte, VectorFormStopsAtTheEnd) {
    const Bytes source{0xAA, 1, 2, 3, 4};
    BinaryArchiveDeserializerByte reader(source);
    reader.GetUint8();
    Bytes vector{9, 9, 9, 9, 9, 9, 9, 9};
    // One byte is used up, so 10 requested bytes yield the 4 left and the vector shrinks from 8
    // elements to 4. With nothing left the same call throws instead of returning 0.
    EXPECT_EQ(reader.GetBytes(vector, 10), 4u);
    EXPECT_EQ(vector, (Bytes{1, 2, 3, 4}));
    ExpectEndOfData([&] { reader.GetBytes(vector, 10); }, 5, 5);
}

TEST(BinaryArchiveDeserializerByte, VectorFormNeverGrowsPastTheBytesLeft) {
    const Bytes source{1, 2, 3};
    BinaryArchiveDeserializerByte reader(source);
    Bytes vector;
    // A count from the wire may be huge, so the vector must be sized by the 3 bytes present and
    // not by the request. The capacity bound catches a reserve made from the count.
    EXPECT_EQ(reader.GetBytes(vector, 0xFFFFFFFFu), 3u);
    EXPECT_EQ(vector.size(), 3u);
    EXPECT_LT(vector.capacity(), 1024u);
}

TEST(BinaryArchiveDeserializerByte, BufferFormZeroFillsWhatWasNotThere) {
    const Bytes source{1, 2, 3, 4};
    BinaryArchiveDeserializerByte reader(source);
    unsigned char buffer[10];
    // Prefilled with 0xCC so that the six zeros expected at the tail can only come from the
    // reader.
    std::fill(std::begin(buffer), std::end(buffer), 0xCC);
    EXPECT_EQ(reader.GetBytes(buffer, 10), 4u);
    const unsigned char expected[10] = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(buffer), std::end(buffer), std::begin(expected)));
}

TEST(BinaryArchiveDeserializerByte, BufferFormWithNullDestinationSkips) {
    const Bytes source{1, 2, 3, 4};
    BinaryArchiveDeserializerByte reader(source);
    // With a nonzero count a null destination means skip: three bytes are passed over and the next
    // read gets the fourth.
    EXPECT_EQ(reader.GetBytes(nullptr, 3), 3u);
    EXPECT_EQ(reader.GetUint8(), 4);
}

} // namespace
