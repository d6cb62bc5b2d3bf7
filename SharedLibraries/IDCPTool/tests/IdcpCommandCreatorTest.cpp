/*
 * Checks how the factory picks a command family from the leading 16-bit protocol type, which
 * defaults it derives from its version text, and how it behaves under concurrent use. The creator
 * for IDBP commands is built on first request and then shared, so later changes to the defaults do
 * not reach it. Decoding holds a lock on the factory that its own thread may take again while
 * other threads wait. A deserializer that calls back during its first read lets the tests act in
 * the middle of a decode.
 */
#include "IdcpCommandCreator.h"
#include "BinaryArchiverByte.h"
#include "IdcpExceptions.h"
#include "IdcpProtocolType.h"
#include "support/IdcpGoldenFrames.h"
#include "support/IdcpTestWire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

TEST(IdcpProtocolType, StartsInvalidAndKeepsWhatItIsGiven) {
    EXPECT_EQ(IdcpProtocolType().GetProtocolType(), PROTOCOL_TYPE_INVALID);
    EXPECT_EQ(IdcpProtocolType(PROTOCOL_TYPE_TCPT).GetProtocolType(), PROTOCOL_TYPE_TCPT);
}

TEST(IdcpProtocolType, IsWrittenAsSixteenBits) {
    IdcpProtocolType type(PROTOCOL_TYPE_REST_LIKE);
    Bytes bytes;
    BinaryArchiveSerializerByte writer(bytes);
    type.Save(writer);
    // The REST-like type has the value 2, written high byte first.
    EXPECT_EQ(bytes, (Bytes{0x00, 0x02}));
}

TEST(IdcpProtocolType, LoadRefusesAnUnknownTypeAndKeepsItsField) {
    IdcpProtocolType type(PROTOCOL_TYPE_TCPT);
    const Bytes bytes{0x00, 0x03};
    BinaryArchiveDeserializerByte reader(bytes);
    try {
        type.Load(reader);
        FAIL() << "loaded";
    } catch (const IDCP::UnknownProtocolException& e) {
        EXPECT_STREQ(e.what(), "Unknown protocol type is detected. (value of protocol type =3)");
    }
    // Load checks the value before storing it, so the earlier type survives a refusal. The setter
    // in the next test behaves differently.
    EXPECT_EQ(type.GetProtocolType(), PROTOCOL_TYPE_TCPT);
}

TEST(IdcpProtocolType, SetterRefusesAnUnknownTypeAndMarksTheFieldInvalid) {
    IdcpProtocolType type(PROTOCOL_TYPE_TCPT);
    type.SetProtocolType(PROTOCOL_TYPE_IDBP);
    EXPECT_EQ(type.GetProtocolType(), PROTOCOL_TYPE_IDBP);
    EXPECT_THROW(type.SetProtocolType(3), IDCP::UnknownProtocolException);
    // Unlike Load, the setter gives up the old value: after the exception the field is invalid,
    // not IDBP.
    EXPECT_EQ(type.GetProtocolType(), PROTOCOL_TYPE_INVALID);
}

// Raw bytes and the name of the exception that decoding them must end in.
struct FrameCase {
    const char* name;
    Bytes bytes;
    const char* outcome;
};

class Frames : public testing::TestWithParam<FrameCase> {};

TEST_P(Frames, AreDispatchedByTheirProtocolType) {
    EXPECT_EQ(DecodeOutcome(GetParam().bytes), GetParam().outcome);
}

// Types 3 and FFFF are refused by the dispatch itself. Types 0, 1 and 2 are accepted and then fail
// with out_of_range because the header that should follow is missing or cut, which shows that the
// matching reader was entered.
INSTANTIATE_TEST_SUITE_P(
    IdcpCommandCreator, Frames,
    testing::Values(FrameCase{"Empty", {}, "out_of_range"},
                    FrameCase{"OneByte", {0x00}, "out_of_range"},
                    FrameCase{"Type3", {0x00, 0x03, 0x00, 0x01}, "UnknownProtocolException"},
                    FrameCase{"TypeFFFF", {0xFF, 0xFF}, "UnknownProtocolException"},
                    FrameCase{"IdbpHeaderMissing", {0x00, 0x00}, "out_of_range"},
                    FrameCase{"TcptHeaderCut", {0x00, 0x01, 0x00, 0x01}, "out_of_range"},
                    FrameCase{"RestLikePrefixCut", {0x00, 0x02, 0x00, 0x01}, "out_of_range"}),
    [](const testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

TEST(IdcpCommandCreator, DecodesAnIdbpMessageIntoItsCommand) {
    IdcpCommandCreator creator(CURRENT_IDCP_PROTOCOL_VERSION);
    BinaryArchiveDeserializerByte reader(GoldenFrames::PROXY_HELLO);
    const XpSharedPtr<IIdcpCommand> command = creator.Create(reader);
    ASSERT_NE(command.get(), nullptr);
    EXPECT_EQ(command->GetProtocolType(), PROTOCOL_TYPE_IDBP);
    // The factory returns the general interface, and the cast gives null for any other command, so
    // this proves the concrete type.
    const XpSharedPtr<IdbpProxyHelloCommand> hello(command, XpSharedPtrDetail::tagDynamicCast());
    EXPECT_NE(hello.get(), nullptr);
}

TEST(IdcpCommandCreator, VersionTextSelectsTheDefaults) {
    const IdcpCommandCreator current(CURRENT_IDCP_PROTOCOL_VERSION);
    EXPECT_EQ(current.GetDefaultRestLikeVersion(), 0x0100);
    EXPECT_EQ(current.GetDefaultTcptVersion(), 1);
    // Near misses count as unknown: there is no trimming and no prefix match. The constructor does
    // not throw; it leaves both defaults at 0.
    for (const char* other : {"", "1.1", " 1.0", "1.0 ", "1"}) {
        const IdcpCommandCreator creator(other);
        EXPECT_EQ(creator.GetDefaultRestLikeVersion(), 0) << "'" << other << "'";
        EXPECT_EQ(creator.GetDefaultTcptVersion(), 0) << "'" << other << "'";
    }
}

TEST(IdcpCommandCreator, IdbpCreatorIsMadeOnceFromTheDefaultsOfThatMoment) {
    IdcpCommandCreator creator(CURRENT_IDCP_PROTOCOL_VERSION);
    creator.SetDefaultRestLikeVersion(0x0102);
    creator.SetDefaultTcptVersion(3);
    const XpSharedPtr<IdbpCommandCreator> first = creator.GetIdbpCommandCreator();
    // Changed after the IDBP creator was made. The factory's getter shows 4, but the same creator
    // is returned and its hello still offers TCPT version 3.
    creator.SetDefaultTcptVersion(4);
    EXPECT_EQ(creator.GetDefaultTcptVersion(), 4);
    EXPECT_EQ(creator.GetIdbpCommandCreator().get(), first.get());

    const XpSharedPtr<IdbpProxyHelloCommand> hello = first->CreateProxyHelloCommand();
    EXPECT_TRUE(hello->IsSupportedProtocol(PROTOCOL_TYPE_TCPT, 3));
    EXPECT_FALSE(hello->IsSupportedProtocol(PROTOCOL_TYPE_TCPT, 4));
    EXPECT_TRUE(hello->IsSupportedProtocol(PROTOCOL_TYPE_REST_LIKE, 0x0102));
}

// Calls back into the test at its first read, which happens inside Create.
class InterceptingDeserializer : public BinaryArchiveDeserializerByte {
public:
    InterceptingDeserializer(const Bytes& bytes, std::function<void()> atFirstRead)
        : BinaryArchiveDeserializerByte(bytes), atFirstRead_(std::move(atFirstRead)) {}

    std::uint16_t GetUint16() override {
        if (atFirstRead_) {
            // The callback is moved out and the member cleared before the call, so later reads do
            // not trigger it again. The explicit null is needed because a moved-from std::function
            // has an unspecified state.
            std::function<void()> call = std::move(atFirstRead_);
            atFirstRead_ = nullptr;
            call();
        }
        return BinaryArchiveDeserializerByte::GetUint16();
    }

private:
    std::function<void()> atFirstRead_;
};

TEST(IdcpCommandCreator, DecodeMayUseTheCreatorAgainOnItsOwnThread) {
    IdcpCommandCreator creator(CURRENT_IDCP_PROTOCOL_VERSION);
    XpSharedPtr<IdbpCommandCreator> fromInside;
    // The callback asks for the IDBP creator while Create is still running on this thread. With a
    // lock that cannot be taken twice by its owner, the test would hang here.
    InterceptingDeserializer reader(GoldenFrames::BYE_NORMAL,
                                    [&] { fromInside = creator.GetIdbpCommandCreator(); });
    EXPECT_NE(creator.Create(reader).get(), nullptr);
    EXPECT_EQ(fromInside.get(), creator.GetIdbpCommandCreator().get());
}

TEST(IdcpCommandCreator, AnotherThreadWaitsUntilTheDecodeHasEnded) {
    IdcpCommandCreator creator(CURRENT_IDCP_PROTOCOL_VERSION);
    std::promise<void> decodeEntered;
    std::promise<void> releaseDecode;
    std::shared_future<void> released = releaseDecode.get_future().share();
    // Parks the decode inside Create: it signals that it has entered, then waits until the test
    // lets it go.
    InterceptingDeserializer reader(GoldenFrames::BYE_NORMAL, [&] {
        decodeEntered.set_value();
        released.wait();
    });
    std::thread decoder([&] { creator.Create(reader); });
    if (decodeEntered.get_future().wait_for(std::chrono::seconds(10)) !=
        std::future_status::ready) {
        // The decoder must be released and joined before FAIL returns, since destroying a joinable
        // std::thread terminates the program.
        releaseDecode.set_value();
        decoder.join();
        FAIL() << "the decode never read";
    }

    std::future<void> other =
        std::async(std::launch::async, [&] { creator.GetIdbpCommandCreator(); });
    // Not proof on its own, but a lock released early lets the other thread through here.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Has to come before other goes out of scope: the destructor of a future from std::async waits
    // for its task, which is blocked until the decode ends.
    releaseDecode.set_value();
    decoder.join();
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(IdcpCommandCreator, ServesSeveralThreadsAtOnce) {
    IdcpCommandCreator creator(CURRENT_IDCP_PROTOCOL_VERSION);
    std::vector<std::thread> threads;
    // Atomic because all four threads increment it.
    std::atomic<int> commands{0};
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. Even threads
        // decode and odd ones build a bye; each decode has its own reader, so the factory is what
        // they contend for.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (t % 2 == 0) {
                    BinaryArchiveDeserializerByte reader(GoldenFrames::DEVICE_HELLO);
                    if (creator.Create(reader).get() != nullptr)
                        ++commands;
                } else if (creator.GetIdbpCommandCreator()
                               ->CreateByeCommand(BYE_REASON_NORMAL_TERMINATION)
                               .get() != nullptr) {
                    ++commands;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads times 200 rounds; a smaller number means that some call returned null.
    EXPECT_EQ(commands.load(), 800);
}

} // namespace
