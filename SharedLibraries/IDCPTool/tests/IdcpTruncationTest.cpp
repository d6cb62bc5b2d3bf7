#include "IdcpCommandCreator.h"
#include "support/IdcpGoldenFrames.h"
#include "support/IdcpReadOutcome.h"
#include "support/LargestAllocation.h"

#include <gtest/gtest.h>

namespace {

// From cut `from` to cut `to`, both included, decoding ends with `outcome`.
struct Step {
    std::size_t from;
    std::size_t to;
    Outcome outcome;
};

struct Ladder {
    const char* name;
    const Bytes* message;
    std::vector<Step> steps;
};

// The header steps every IDBP message shares: the integers (and a reserved field with no
// byte at all) run into the end of data; a reserved field cut inside is too short.
std::vector<Step> HeaderSteps()
{
    return {{0, 12, Outcome::OutOfRange}, {13, 17, Outcome::CorruptedData}};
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
            EXPECT_EQ(ReadOutcome(prefix).outcome, step.outcome) << "cut at " << cut;
        }
        covered = step.to + 1;
    }
    EXPECT_EQ(covered, message.size()) << "ladder does not reach the full message";
    EXPECT_EQ(ReadOutcome(message).outcome, Outcome::Command);
}

INSTANTIATE_TEST_SUITE_P(
    IdbpMessages, TruncationLadder,
    testing::Values(
        Ladder{"ProxyHello", &GoldenFrames::PROXY_HELLO,
               With(HeaderSteps(), {{18, 21, Outcome::OutOfRange},
                                    {22, 27, Outcome::CorruptedData},
                                    {28, 28, Outcome::InsufficientProtocols},
                                    {29, 33, Outcome::CorruptedData}})},
        Ladder{"DeviceHello", &GoldenFrames::DEVICE_HELLO,
               With(HeaderSteps(), {{18, 21, Outcome::OutOfRange},
                                    {22, 27, Outcome::CorruptedData},
                                    {28, 28, Outcome::InsufficientProtocols},
                                    {29, 33, Outcome::CorruptedData}})},
        Ladder{"DeviceHelloWithUnknownTag", &GoldenFrames::DEVICE_HELLO_UNKNOWN_TAG,
               With(HeaderSteps(), {{18, 21, Outcome::OutOfRange},
                                    {22, 27, Outcome::CorruptedData},
                                    {28, 28, Outcome::InsufficientProtocols},
                                    {29, 33, Outcome::CorruptedData},
                                    {34, 34, Outcome::InsufficientProtocols},
                                    {35, 39, Outcome::CorruptedData}})},
        Ladder{"Bye", &GoldenFrames::BYE_NORMAL,
               With(HeaderSteps(), {{18, 27, Outcome::OutOfRange}})},
        Ladder{"ByeWithData", &GoldenFrames::BYE_WITH_DATA,
               With(HeaderSteps(),
                    {{18, 27, Outcome::OutOfRange}, {28, 30, Outcome::InconsistentData}})}),
    [](const testing::TestParamInfo<Ladder>& info) { return info.param.name; });

struct HostileCase {
    const char* name;
    const Bytes* headerOf;  // a message whose protocol type and header are taken
    Bytes body;
    Outcome outcome;
};

class HostileLengths : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileLengths, AreBoundedByTheBytesLeft)
{
    const Bytes& headerOf = *GetParam().headerOf;
    const Bytes message = Concat({Bytes(headerOf.begin(), headerOf.begin() + 18), GetParam().body});
    IdcpCommandCreator creator(CURRENT_IDCP_PROTOCOL_VERSION);
    LargestAllocation::bytes = 0;
    const Outcome outcome = ReadOutcome(creator, message).outcome;
    EXPECT_EQ(outcome, GetParam().outcome);
    EXPECT_LT(LargestAllocation::bytes.load(), 4096u);
}

const Bytes TWO_ENTRIES{'T', 'C', 'P', 'T', 0x00, 0x01, 'R', 'E', 'S', 'T', 0x01, 0x00};

INSTANTIATE_TEST_SUITE_P(
    IdbpMessages, HostileLengths,
    testing::Values(
        HostileCase{"HelloCountFFFFFFFFTwoEntries", &GoldenFrames::DEVICE_HELLO,
                    Concat({{0xFF, 0xFF, 0xFF, 0xFF}, TWO_ENTRIES}), Outcome::Command},
        HostileCase{"HelloCount7FFFFFFFTwoEntries", &GoldenFrames::DEVICE_HELLO,
                    Concat({{0x7F, 0xFF, 0xFF, 0xFF}, TWO_ENTRIES}), Outcome::Command},
        HostileCase{"HelloCountFFFFFFFFThreeBytes", &GoldenFrames::DEVICE_HELLO,
                    {0xFF, 0xFF, 0xFF, 0xFF, 'T', 'C', 'P'}, Outcome::CorruptedData},
        HostileCase{"HelloCount7FFFFFFFNoEntries", &GoldenFrames::DEVICE_HELLO,
                    {0x7F, 0xFF, 0xFF, 0xFF},
                    Outcome::CorruptedData},
        HostileCase{"ByeDataLengthFFFFFFFFThreeBytes", &GoldenFrames::BYE_NORMAL,
                    {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3},
                    Outcome::InconsistentData},
        HostileCase{"ByeDataLength7FFFFFFFNoData", &GoldenFrames::BYE_NORMAL,
                    {0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}, Outcome::InconsistentData}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

} // namespace
