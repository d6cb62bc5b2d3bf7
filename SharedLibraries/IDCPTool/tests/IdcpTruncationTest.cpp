/*
 * Checks how decoding ends when a message is cut short or declares more data than it carries. The
 * ladder tests cut golden frames at every length from zero up and compare each outcome with a
 * table of ranges, so the tables double as a map of the field borders. The hostile tests put huge
 * counts and lengths in front of few or no bytes, and also check that the largest allocation made
 * while decoding stays small.
 */
#include "IdcpCommandCreator.h"
#include "support/IdcpCameraFrames.h"
#include "support/IdcpGoldenFrames.h"
#include "support/IdcpTestWire.h"
#include "support/LargestAllocation.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// From cut `from` to cut `to`, both included, decoding ends with `outcome` (a class as
// ExceptionName gives it).
struct Step {
    // A cut is the number of bytes kept, so cut 0 is the empty message and cut 12 keeps bytes 0 to
    // 11.
    std::size_t from;
    std::size_t to;
    const char* outcome;
};

// A message with its steps in rising order, without gaps or overlaps, from 0 to one byte short of
// the full length. In SendData, for example, the header takes 18 bytes and the id and data length
// 4 each, so cut 26 leaves no data byte and runs into the end, while cut 27 leaves one byte and
// decodes.
struct Ladder {
    const char* name;
    const Bytes* message;
    std::vector<Step> steps;
};

// The header steps every IDBP and TCPT message shares: the integers (and a reserved field
// with no byte at all) run into the end of data; a reserved field cut inside is too short.
std::vector<Step> HeaderSteps() {
    // The integers fill bytes 0 to 11 and the reserved field bytes 12 to 17. Cut 12 therefore
    // still counts as running out of data, and cuts 13 to 17 leave one to five of the six reserved
    // bytes.
    return {{0, 12, "out_of_range"}, {13, 17, "CorruptedDataException"}};
}

// Takes the vector by value and returns the extended copy, so each ladder gets its own list. The
// added steps must begin at 18, where the header steps end.
std::vector<Step> With(std::vector<Step> steps, std::initializer_list<Step> more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

class TruncationLadder : public testing::TestWithParam<Ladder> {};

TEST_P(TruncationLadder, EveryCutEndsWithTheExceptionOfTheFieldItCuts) {
    const Bytes& message = *GetParam().message;
    std::size_t covered = 0;
    for (const Step& step : GetParam().steps) {
        // Stops the test at once, because after a gap the later ranges would no longer say which
        // cuts had been tried.
        ASSERT_EQ(step.from, covered) << "ladder has a gap";
        for (std::size_t cut = step.from; cut <= step.to; ++cut) {
            // The copy holds exactly the bytes kept, so reading past the cut cannot find the rest
            // of the real message.
            const Bytes prefix(message.begin(), message.begin() + static_cast<long>(cut));
            EXPECT_EQ(DecodeOutcome(prefix), step.outcome) << "cut at " << cut;
        }
        covered = step.to + 1;
    }
    // With this check, a frame that grows or shrinks without its ladder being adapted fails here.
    EXPECT_EQ(covered, message.size()) << "ladder does not reach the full message";
    EXPECT_EQ(DecodeOutcome(message), "none");
}

// The hello steps follow the six-byte entries after the count at 18 to 21. Cut 22 leaves no entry
// and 23 to 27 a broken one, both corrupted; cut 28 leaves one whole entry, which is too few. With
// the unknown tag, cut 34 holds two whole entries and is still refused, as the unknown one does
// not count. A Bye has 10 bytes after its header, so cuts 28 to 30 fall in its data; even with no
// data byte left, the result is InconsistentDataException and not out_of_range as in the TCPT
// messages.
INSTANTIATE_TEST_SUITE_P(
    IdbpMessages, TruncationLadder,
    testing::Values(Ladder{"ProxyHello", &GoldenFrames::PROXY_HELLO,
                           With(HeaderSteps(), {{18, 21, "out_of_range"},
                                                {22, 27, "CorruptedDataException"},
                                                {28, 28, "InsufficientProtocolsException"},
                                                {29, 33, "CorruptedDataException"}})},
                    Ladder{"DeviceHello", &GoldenFrames::DEVICE_HELLO,
                           With(HeaderSteps(), {{18, 21, "out_of_range"},
                                                {22, 27, "CorruptedDataException"},
                                                {28, 28, "InsufficientProtocolsException"},
                                                {29, 33, "CorruptedDataException"}})},
                    Ladder{"DeviceHelloWithUnknownTag", &GoldenFrames::DEVICE_HELLO_UNKNOWN_TAG,
                           With(HeaderSteps(), {{18, 21, "out_of_range"},
                                                {22, 27, "CorruptedDataException"},
                                                {28, 28, "InsufficientProtocolsException"},
                                                {29, 33, "CorruptedDataException"},
                                                {34, 34, "InsufficientProtocolsException"},
                                                {35, 39, "CorruptedDataException"}})},
                    Ladder{"Bye", &GoldenFrames::BYE_NORMAL,
                           With(HeaderSteps(), {{18, 27, "out_of_range"}})},
                    Ladder{"ByeWithData", &GoldenFrames::BYE_WITH_DATA,
                           With(HeaderSteps(), {{18, 27, "out_of_range"},
                                                {28, 30, "InconsistentDataException"}})}),
    [](const testing::TestParamInfo<Ladder>& info) { return info.param.name; });

// A byte field with no byte left runs into the end of data; one cut inside is accepted as
// it came for SendData, and refused for a host name.
INSTANTIATE_TEST_SUITE_P(
    TcptMessages, TruncationLadder,
    testing::Values(Ladder{"Connect", &CameraFrames::TCPT_CONNECT,
                           With(HeaderSteps(),
                                {{18, 28, "out_of_range"}, {29, 38, "InconsistentDataException"}})},
                    Ladder{"Disconnect", &CameraFrames::TCPT_DISCONNECT,
                           With(HeaderSteps(), {{18, 21, "out_of_range"}})},
                    Ladder{"SendData", &GoldenFrames::TCPT_SEND_DATA,
                           With(HeaderSteps(), {{18, 26, "out_of_range"}, {27, 27, "none"}})},
                    Ladder{"Notify", &GoldenFrames::TCPT_NOTIFY,
                           With(HeaderSteps(), {{18, 31, "out_of_range"}})}),
    [](const testing::TestParamInfo<Ladder>& info) { return info.param.name; });

// The text is what arrived: without its empty line it is not a message, and a JSON body
// cut short is not JSON; a task description may be cut anywhere but to nothing.
INSTANTIATE_TEST_SUITE_P(
    RestLikeMessages, TruncationLadder,
    testing::Values(Ladder{"StartTaskRequest",
                           &GoldenFrames::REST_START_TASK_REQUEST,
                           {{0, 6, "out_of_range"},
                            {7, 77, "CorruptedDataException"},
                            {78, 78, "out_of_range"},
                            {79, 81, "none"}}},
                    Ladder{"ProgressNotification",
                           &GoldenFrames::REST_PROGRESS_NOTIFICATION,
                           {{0, 6, "out_of_range"}, {7, 172, "CorruptedDataException"}}}),
    [](const testing::TestParamInfo<Ladder>& info) { return info.param.name; });

// A declared length or count far beyond the message never sizes a buffer.
struct HostileCase {
    const char* name;
    Bytes bytes;
    // "none" means the message decodes in spite of the false length.
    const char* outcome;
};

// GoogleTest finds this overload and prints the name; otherwise a failure would show the raw bytes
// of the struct.
void PrintTo(const HostileCase& hostile, std::ostream* stream) {
    *stream << hostile.name;
}

class HostileLengths : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileLengths, AreBoundedByTheBytesLeft) {
    IdcpCommandCreator creator(CURRENT_IDCP_PROTOCOL_VERSION);
    // Reset after the factory is built, so that its own allocations are not measured, only those
    // made while decoding.
    LargestAllocation::bytes = 0;
    EXPECT_EQ(DecodeOutcome(creator, GetParam().bytes), GetParam().outcome);
    // The messages are a few dozen bytes long, so 4096 leaves room for ordinary allocations, while
    // a buffer sized by one of the declared lengths would be far above it.
    EXPECT_LT(LargestAllocation::bytes.load(), 4096u);
}

const Bytes HELLO_HEADER = IdbpHeader(IDBP_COMMAND_TYPE_DEVICE_HELLO, 0x20);
const Bytes BYE_HEADER = IdbpHeader(IDBP_COMMAND_TYPE_BYE, 0x1A);
// Two different known protocols of six bytes each, the fewest a hello is accepted with.
const Bytes TWO_ENTRIES{'T', 'C', 'P', 'T', 0x00, 0x01, 'R', 'E', 'S', 'T', 0x01, 0x00};

// 0xFFFFFFFF is the largest unsigned 32-bit value and would be -1 if read as signed; 0x7FFFFFFF is
// the largest that stays positive either way. For a hello the entries that arrive decide, not the
// count: 12 bytes give two entries and decode, while three bytes or none are corrupted. A Bye
// compares its data length with the bytes left and refuses both cases.
INSTANTIATE_TEST_SUITE_P(
    IdbpMessages, HostileLengths,
    testing::Values(HostileCase{"HelloCountFFFFFFFFTwoEntries",
                                Concat({HELLO_HEADER, Be32(0xFFFFFFFF), TWO_ENTRIES}), "none"},
                    HostileCase{"HelloCount7FFFFFFFTwoEntries",
                                Concat({HELLO_HEADER, Be32(0x7FFFFFFF), TWO_ENTRIES}), "none"},
                    HostileCase{"HelloCountFFFFFFFFThreeBytes",
                                Concat({HELLO_HEADER, Be32(0xFFFFFFFF), {'T', 'C', 'P'}}),
                                "CorruptedDataException"},
                    HostileCase{"HelloCount7FFFFFFFNoEntries",
                                Concat({HELLO_HEADER, Be32(0x7FFFFFFF)}), "CorruptedDataException"},
                    HostileCase{"ByeDataLengthFFFFFFFFThreeBytes",
                                Concat({BYE_HEADER, Be16(0), Be32(0), Be32(0xFFFFFFFF), {1, 2, 3}}),
                                "InconsistentDataException"},
                    HostileCase{"ByeDataLength7FFFFFFFNoData",
                                Concat({BYE_HEADER, Be16(0), Be32(0), Be32(0x7FFFFFFF)}),
                                "InconsistentDataException"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// The outcomes match the ladders: with no byte left, each of the three commands runs into the end
// of data. With some bytes left, SendData accepts what came, while Connect refuses the four bytes
// of "host" and Notify its five bytes, because the declared length differs from what arrived.
INSTANTIATE_TEST_SUITE_P(
    TcptMessages, HostileLengths,
    testing::Values(
        HostileCase{"SendDataFFFFFFFFWithThreeBytes",
                    Concat({TcptHeader(1283, 0xFFFFFFFF), Be32(1), Be32(0xFFFFFFFF), {1, 2, 3}}),
                    "none"},
        HostileCase{"SendData7FFFFFFFWithNone",
                    Concat({TcptHeader(1283, 0x7FFFFFFF), Be32(1), Be32(0x7FFFFFFF)}),
                    "out_of_range"},
        HostileCase{
            "ConnectFFFFFFFFWithFourBytes",
            Concat({TcptHeader(1281, 26), Be32(1), Be16(80), Be32(0xFFFFFFFF), TextBytes("host")}),
            "InconsistentDataException"},
        HostileCase{"Connect7FFFFFFFWithNone",
                    Concat({TcptHeader(1281, 26), Be32(1), Be16(80), Be32(0x7FFFFFFF)}),
                    "out_of_range"},
        HostileCase{"NotifyFFFFFFFFWithFiveBytes",
                    Concat({TcptHeader(1284, 30),
                            Be32(1),
                            Be16(0),
                            Be32(0),
                            Be32(0xFFFFFFFF),
                            {1, 2, 3, 4, 5}}),
                    "InconsistentDataException"},
        HostileCase{"Notify7FFFFFFFWithNone",
                    Concat({TcptHeader(1284, 30), Be32(1), Be16(0), Be32(0), Be32(0x7FFFFFFF)}),
                    "out_of_range"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

} // namespace
