#include "IdcpCommandCreator.h"
#include "support/IdcpCameraFrames.h"
#include "support/IdcpGoldenFrames.h"
#include "support/IdcpTestWire.h"
#include "support/LargestAllocation.h"

#include <gtest/gtest.h>

namespace {

// From cut `from` to cut `to`, both included, decoding ends with `outcome` (a class as
// ExceptionName gives it).
struct Step {
    std::size_t from;
    std::size_t to;
    const char* outcome;
};

struct Ladder {
    const char* name;
    const Bytes* message;
    std::vector<Step> steps;
};

// The header steps every IDBP and TCPT message shares: the integers (and a reserved field
// with no byte at all) run into the end of data; a reserved field cut inside is too short.
std::vector<Step> HeaderSteps()
{
    return {{0, 12, "out_of_range"}, {13, 17, "CorruptedDataException"}};
}

std::vector<Step> With(std::vector<Step> steps, std::initializer_list<Step> more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

class TruncationLadder : public testing::TestWithParam<Ladder> {};

TEST_P(TruncationLadder, EveryCutEndsWithTheExceptionOfTheFieldItCuts)
{
    const Bytes& message = *GetParam().message;
    std::size_t covered = 0;
    for (const Step& step : GetParam().steps) {
        ASSERT_EQ(step.from, covered) << "ladder has a gap";
        for (std::size_t cut = step.from; cut <= step.to; ++cut) {
            const Bytes prefix(message.begin(), message.begin() + static_cast<long>(cut));
            EXPECT_EQ(DecodeOutcome(prefix), step.outcome) << "cut at " << cut;
        }
        covered = step.to + 1;
    }
    EXPECT_EQ(covered, message.size()) << "ladder does not reach the full message";
    EXPECT_EQ(DecodeOutcome(message), "none");
}

INSTANTIATE_TEST_SUITE_P(
    IdbpMessages, TruncationLadder,
    testing::Values(
        Ladder{"ProxyHello", &GoldenFrames::PROXY_HELLO,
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
               With(HeaderSteps(),
                    {{18, 27, "out_of_range"}, {28, 30, "InconsistentDataException"}})}),
    [](const testing::TestParamInfo<Ladder>& info) { return info.param.name; });

// A byte field with no byte left runs into the end of data; one cut inside is accepted as
// it came for SendData, and refused for a host name.
INSTANTIATE_TEST_SUITE_P(
    TcptMessages, TruncationLadder,
    testing::Values(
        Ladder{"Connect", &CameraFrames::TCPT_CONNECT,
               With(HeaderSteps(), {{18, 28, "out_of_range"},
                                    {29, 38, "InconsistentDataException"}})},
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
    testing::Values(
        Ladder{"StartTaskRequest", &GoldenFrames::REST_START_TASK_REQUEST,
               {{0, 6, "out_of_range"},
                {7, 77, "CorruptedDataException"},
                {78, 78, "out_of_range"},
                {79, 81, "none"}}},
        Ladder{"ProgressNotification", &GoldenFrames::REST_PROGRESS_NOTIFICATION,
               {{0, 6, "out_of_range"}, {7, 172, "CorruptedDataException"}}}),
    [](const testing::TestParamInfo<Ladder>& info) { return info.param.name; });

struct HostileCase {
    const char* name;
    const Bytes* headerOf;  // a message whose protocol type and header are taken
    Bytes body;
    const char* outcome;
};

class HostileLengths : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileLengths, AreBoundedByTheBytesLeft)
{
    const Bytes& headerOf = *GetParam().headerOf;
    const Bytes message = Concat({Bytes(headerOf.begin(), headerOf.begin() + 18), GetParam().body});
    IdcpCommandCreator creator(CURRENT_IDCP_PROTOCOL_VERSION);
    LargestAllocation::bytes = 0;
    EXPECT_EQ(DecodeOutcome(creator, message), GetParam().outcome);
    EXPECT_LT(LargestAllocation::bytes.load(), 4096u);
}

const Bytes TWO_ENTRIES{'T', 'C', 'P', 'T', 0x00, 0x01, 'R', 'E', 'S', 'T', 0x01, 0x00};

INSTANTIATE_TEST_SUITE_P(
    IdbpMessages, HostileLengths,
    testing::Values(
        HostileCase{"HelloCountFFFFFFFFTwoEntries", &GoldenFrames::DEVICE_HELLO,
                    Concat({{0xFF, 0xFF, 0xFF, 0xFF}, TWO_ENTRIES}), "none"},
        HostileCase{"HelloCount7FFFFFFFTwoEntries", &GoldenFrames::DEVICE_HELLO,
                    Concat({{0x7F, 0xFF, 0xFF, 0xFF}, TWO_ENTRIES}), "none"},
        HostileCase{"HelloCountFFFFFFFFThreeBytes", &GoldenFrames::DEVICE_HELLO,
                    {0xFF, 0xFF, 0xFF, 0xFF, 'T', 'C', 'P'}, "CorruptedDataException"},
        HostileCase{"HelloCount7FFFFFFFNoEntries", &GoldenFrames::DEVICE_HELLO,
                    {0x7F, 0xFF, 0xFF, 0xFF},
                    "CorruptedDataException"},
        HostileCase{"ByeDataLengthFFFFFFFFThreeBytes", &GoldenFrames::BYE_NORMAL,
                    {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3},
                    "InconsistentDataException"},
        HostileCase{"ByeDataLength7FFFFFFFNoData", &GoldenFrames::BYE_NORMAL,
                    {0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}, "InconsistentDataException"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

} // namespace
