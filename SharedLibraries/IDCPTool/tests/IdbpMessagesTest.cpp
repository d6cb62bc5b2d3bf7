/*
 * Checks IDBP commands in both directions: built by the creator and saved, or decoded from bytes
 * through the factory. The host tests compare saved commands with golden frames and pin what stops
 * a hello from being written. The reading tests feed golden or hand-assembled frames and check the
 * resulting fields, or the exception name and its exact text. A frame here is an 18-byte header,
 * whose length field leaves out the first two bytes, and a body that depends on the command.
 */
#include "BinaryArchiverByte.h"
#include "IdbpCommandCreator.h"
#include "IdcpCommandCreator.h"
#include "IdcpExceptions.h"
#include "support/IdcpGoldenFrames.h"
#include "support/IdcpTestWire.h"

#include <gtest/gtest.h>

namespace {

class HostCommands : public testing::Test {
protected:
    // Declared before creator_, whose initializer calls it; members are initialized in order of
    // declaration, so swapping them would use an unbuilt factory.
    IdcpCommandCreator factory_{CURRENT_IDCP_PROTOCOL_VERSION};
    XpSharedPtr<IdbpCommandCreator> creator_ = factory_.GetIdbpCommandCreator();
};

TEST_F(HostCommands, ProxyHelloIsTheGolden34Bytes) {
    XpSharedPtr<IdbpProxyHelloCommand> hello = creator_->CreateProxyHelloCommand();
    // 34 bytes are written: header 18, count 4 and two entries of 6. The length is 32 because it
    // does not count the leading protocol type.
    EXPECT_EQ(hello->GetCommandLength(), 32u);
    EXPECT_EQ(Save(*hello), GoldenFrames::PROXY_HELLO);
}

TEST_F(HostCommands, ProxyHelloOrderDoesNotDependOnTheOrderOfAdding) {
    XpSharedPtr<IdbpProxyHelloCommand> hello(creator_->Create(IDBP_COMMAND_TYPE_PROXY_HELLO),
                                             XpSharedPtrDetail::tagDynamicCast());
    // TCPT is added first and twice, yet the result must equal the golden frame. Entries are
    // therefore written in a fixed order and an identical one is kept once.
    hello->AddSupportedProtocol(PROTOCOL_TYPE_TCPT, 1);
    hello->AddSupportedProtocol(PROTOCOL_TYPE_REST_LIKE, 0x0100);
    hello->AddSupportedProtocol(PROTOCOL_TYPE_TCPT, 1);
    EXPECT_EQ(Save(*hello), GoldenFrames::PROXY_HELLO);
}

TEST_F(HostCommands, ByeIsTheGolden28Bytes) {
    XpSharedPtr<IdbpByeCommand> bye = creator_->CreateByeCommand(BYE_REASON_NORMAL_TERMINATION);
    EXPECT_EQ(bye->GetCode(), 0u);
    // The body is code 2 + reason 4 + data length 4, so 18 + 10 = 28 bytes are written and 26 are
    // reported.
    EXPECT_EQ(bye->GetCommandLength(), 26u);
    EXPECT_EQ(Save(*bye), GoldenFrames::BYE_NORMAL);
}

TEST_F(HostCommands, ByeWithAReasonCarriesCodeOne) {
    XpSharedPtr<IdbpByeCommand> bye = creator_->CreateByeCommand(BYE_REASON_FIRST_ABNORMAL);
    // The creator derives the code from the reason: 0 for normal termination, 1 for this one.
    // Callers pass only the reason.
    EXPECT_EQ(bye->GetCode(), 1u);
    EXPECT_EQ(bye->GetByeReason(), BYE_REASON_FIRST_ABNORMAL);
    EXPECT_TRUE(bye->GetData().empty());
    EXPECT_EQ(Save(*bye), GoldenFrames::BYE_REASON_256);
}

TEST_F(HostCommands, ByeWithDataCountsItInTheLength) {
    XpSharedPtr<IdbpByeCommand> bye = creator_->CreateByeCommand(BYE_REASON_NORMAL_TERMINATION);
    bye->SetData(TextBytes("abc"));
    // Data set after creation must still be counted: 26 + 3 = 29.
    EXPECT_EQ(bye->GetCommandLength(), 29u);
    EXPECT_EQ(Save(*bye), GoldenFrames::BYE_WITH_DATA);
}

TEST_F(HostCommands, NamesAndTypes) {
    EXPECT_STREQ(creator_->CreateProxyHelloCommand()->GetCommandName().GetBuffer(),
                 "ProxyHello command");
    EXPECT_STREQ(
        creator_->CreateByeCommand(BYE_REASON_NORMAL_TERMINATION)->GetCommandName().GetBuffer(),
        "Bye command");
    XpSharedPtr<IdbpCommand> device = creator_->Create(IDBP_COMMAND_TYPE_DEVICE_HELLO);
    EXPECT_STREQ(device->GetCommandName().GetBuffer(), "DeviceHello command");
    EXPECT_EQ(device->GetIdbpCommandType(), IDBP_COMMAND_TYPE_DEVICE_HELLO);
    EXPECT_EQ(device->GetProtocolType(), PROTOCOL_TYPE_IDBP);
    EXPECT_EQ(device->GetIdbpVersion(), 1);
}

TEST_F(HostCommands, UnknownCommandTypeIsRefused) {
    // 1027 is the 0x403 that the reading test below also refuses when it arrives in a header; 1023
    // probes the lower side.
    EXPECT_THROW(creator_->Create(static_cast<IdbpCommandType>(1027)),
                 IDCP::UnknownCommandException);
    EXPECT_THROW(creator_->Create(static_cast<IdbpCommandType>(1023)),
                 IDCP::UnknownCommandException);
}

TEST_F(HostCommands, HelloWithFewerThanTwoProtocolsIsNotWritten) {
    XpSharedPtr<IdbpProxyHelloCommand> hello(creator_->Create(IDBP_COMMAND_TYPE_PROXY_HELLO),
                                             XpSharedPtrDetail::tagDynamicCast());
    hello->AddSupportedProtocol(PROTOCOL_TYPE_TCPT, 1);
    Bytes bytes;
    BinaryArchiveSerializerByte writer(bytes);
    EXPECT_THROW(hello->Save(writer), IDCP::InsufficientProtocolsException);
    // The 18 header bytes are out before the protocols are counted, so after this exception the
    // target holds a partial message that must not be sent.
    EXPECT_EQ(bytes.size(), 18u);
}

TEST_F(HostCommands, HelloWithAProtocolThatHasNoTagIsNotWritten) {
    XpSharedPtr<IdbpProxyHelloCommand> hello = creator_->CreateProxyHelloCommand();
    // IDBP can be added but has no tag to be written with. Three protocols call for 3 * 6 = 18
    // bytes while only two entries, 12 bytes, are produced, and Save reports that difference.
    hello->AddSupportedProtocol(PROTOCOL_TYPE_IDBP, 1);
    Bytes bytes;
    BinaryArchiveSerializerByte writer(bytes);
    try {
        hello->Save(writer);
        FAIL() << "written";
    } catch (const IDCP::CorruptedDataException& e) {
        // The text is compared exactly, its spelling included, so correcting a word in the
        // exception breaks this test.
        EXPECT_STREQ(e.what(), "The actual length of 'Sequence of Supported Protocol data' is "
                               "not identical required length. (actual legnth=12, required "
                               "length=18)");
    }
}

TEST(IdbpCommandCreator, VersionOtherThanOneRefusesEveryCommand) {
    // The version text must match exactly; surrounding spaces are not trimmed. The creator itself
    // is still handed out, and the refusal comes when a command is requested.
    for (const char* version : {"", "1.1", " 1.0", "1.0 "}) {
        IdcpCommandCreator factory(version);
        XpSharedPtr<IdbpCommandCreator> creator = factory.GetIdbpCommandCreator();
        EXPECT_THROW(creator->CreateProxyHelloCommand(), IDCP::NonSupportedProtocolException)
            << version;
        EXPECT_THROW(creator->CreateByeCommand(BYE_REASON_NORMAL_TERMINATION),
                     IDCP::NonSupportedProtocolException)
            << version;
    }
}

struct SupportQuery {
    ProtocolType protocol;
    std::uint16_t version;
    bool supported;
};

TEST(IdbpDeviceHello, AnswersWhichProtocolsTheCameraSpeaks) {
    XpSharedPtr<IdbpDeviceHelloCommand> hello =
        DecodeAs<IdbpDeviceHelloCommand>(GoldenFrames::DEVICE_HELLO);
    ASSERT_NE(hello.get(), nullptr);
    // For REST-like, any minor version under major 1 is accepted: 0x01FF passes and 0x0200 does
    // not. TCPT version 2 is refused when 1 is offered, and IDBP is not reported although it
    // carries the message.
    const SupportQuery queries[] = {
        {PROTOCOL_TYPE_REST_LIKE, 0x0100, true},  {PROTOCOL_TYPE_REST_LIKE, 0x01FF, true},
        {PROTOCOL_TYPE_REST_LIKE, 0x0200, false}, {PROTOCOL_TYPE_TCPT, 1, true},
        {PROTOCOL_TYPE_TCPT, 2, false},           {PROTOCOL_TYPE_IDBP, 1, false},
    };
    for (const SupportQuery& query : queries)
        EXPECT_EQ(hello->IsSupportedProtocol(query.protocol, query.version), query.supported)
            << query.protocol << " " << query.version;
}

TEST(IdbpDeviceHello, UnknownTagIsSkipped) {
    XpSharedPtr<IdbpDeviceHelloCommand> hello =
        DecodeAs<IdbpDeviceHelloCommand>(GoldenFrames::DEVICE_HELLO_UNKNOWN_TAG);
    ASSERT_NE(hello.get(), nullptr);
    // Both known protocols must still be found, so an entry with an unknown tag neither ends the
    // reading nor shifts the entries around it.
    EXPECT_TRUE(hello->IsSupportedProtocol(PROTOCOL_TYPE_TCPT, 1));
    EXPECT_TRUE(hello->IsSupportedProtocol(PROTOCOL_TYPE_REST_LIKE, 0x0100));
    EXPECT_EQ(hello->GetCommandLength(), 32u);
}

TEST(IdbpDeviceHello, CountAboveTheEntriesIsOnlyCompared) {
    XpSharedPtr<IdbpDeviceHelloCommand> hello =
        DecodeAs<IdbpDeviceHelloCommand>(GoldenFrames::DEVICE_HELLO_COUNT_FFFFFFFF);
    ASSERT_NE(hello.get(), nullptr);
    // The count must not drive a loop or an allocation. Entries are taken until the bytes run out,
    // and a count larger than their number is accepted.
    EXPECT_TRUE(hello->IsSupportedProtocol(PROTOCOL_TYPE_TCPT, 1));
    EXPECT_TRUE(hello->IsSupportedProtocol(PROTOCOL_TYPE_REST_LIKE, 0x0105));
}

// An entry is a four-letter tag followed by a big-endian version, 6 bytes in all; REST_1_0
// therefore carries 0x0100.
const Bytes TCPT_1{'T', 'C', 'P', 'T', 0x00, 0x01};
const Bytes REST_1_0{'R', 'E', 'S', 'T', 0x01, 0x00};

// A frame that must be refused, with the exception's name and, unless null, its exact text.
struct FailureCase {
    const char* name;
    Bytes bytes;
    const char* exception;
    const char* reason; // null where the text is pinned elsewhere
};

TEST(IdbpReading, RefusesWhatTheWireMustNotCarry) {
    // 0x20 and 0x1A are the lengths of a two-entry hello and of a bye without data, so the headers
    // are valid and each refusal comes from the part a case alters.
    const Bytes helloHeader = IdbpHeader(IDBP_COMMAND_TYPE_DEVICE_HELLO, 0x20);
    const Bytes byeHeader = IdbpHeader(IDBP_COMMAND_TYPE_BYE, 0x1A);
    // Reserved starts at byte 12, so a 14-byte frame holds 2 of its 6 bytes. Two identical entries
    // count as one protocol, which is too few. Eight entry bytes are one whole entry and 2 bytes
    // of the next. In the last case the 10 in the text is the bye's own data length field, with 3
    // bytes behind it, not the 26 from the header.
    const FailureCase cases[] = {
        {"version 2", IdbpHeader(IDBP_COMMAND_TYPE_BYE, 0x1A, 2), "NonSupportedProtocolException",
         "Non-supported version of IDBP detected. (detected=2, supported=1)"},
        {"type 0x403", IdbpHeader(0x403, 0x1A), "UnknownCommandException",
         "Unknown command type is detected in 'IDBP'. (value of command type =1027)"},
        {"reserved cut after two bytes", Bytes(helloHeader.begin(), helloHeader.begin() + 14),
         "CorruptedDataException",
         "The actual length of 'Reserved' is not identical required length. (actual legnth=2, "
         "required length=6)"},
        {"count 0", Concat({helloHeader, {0, 0, 0, 0}, TCPT_1, REST_1_0}), "CorruptedDataException",
         "Insufficient field is detected. (Sequence of Supported Protocol data)"},
        {"count 1, one entry", Concat({helloHeader, {0, 0, 0, 1}, TCPT_1}),
         "InsufficientProtocolsException",
         "Insufficient protocol detected. (protocol=Unknown Protocol, required version=0)"},
        {"two identical entries", Concat({helloHeader, {0, 0, 0, 2}, TCPT_1, TCPT_1}),
         "InsufficientProtocolsException", nullptr},
        {"count 3, 8 entry bytes", Concat({helloHeader, {0, 0, 0, 3}, TCPT_1, {'R', 'E'}}),
         "CorruptedDataException",
         "The actual length of 'Sequence of Supported Protocol data' is not identical required "
         "length. (actual legnth=2, required length=6)"},
        {"bye data shorter than its length",
         Concat({byeHeader, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 10}, {1, 2, 3}}),
         "InconsistentDataException",
         "The message body length of 'Bye' command is exceeded the value of Length field in "
         "meessage header. (message body length=3, value of Length in message header=10)"},
    };
    for (const FailureCase& c : cases) {
        EXPECT_EQ(DecodeOutcome(c.bytes), c.exception) << c.name;
        if (c.reason != nullptr) {
            // The frame is decoded a second time, because the outcome above gives only the
            // exception's name.
            EXPECT_EQ(ExceptionReason([&] { Decode(c.bytes); }), c.reason) << c.name;
        }
    }
}

TEST(IdbpReading, ByeWithUnknownCodeAndReasonKeepsTheirMarkers) {
    const Bytes bytes = Concat({IdbpHeader(IDBP_COMMAND_TYPE_BYE, 0x1A),
                                {0x00, 0x05},
                                {0x00, 0x00, 0x00, 0x07},
                                {0x00, 0x00, 0x00, 0x00}});
    XpSharedPtr<IdbpByeCommand> bye = DecodeAs<IdbpByeCommand>(bytes);
    ASSERT_NE(bye.get(), nullptr);
    // Unknown values do not make the decode fail. Code 5 is replaced by 32767 and reason 7 by the
    // invalid marker, so the received numbers cannot be read back from these getters.
    EXPECT_EQ(bye->GetCode(), 32767u);
    EXPECT_EQ(bye->GetByeReason(), BYE_REASON_INVALID);
}

TEST(IdbpReading, ByeReadsItsData) {
    XpSharedPtr<IdbpByeCommand> bye = DecodeAs<IdbpByeCommand>(GoldenFrames::BYE_WITH_DATA);
    ASSERT_NE(bye.get(), nullptr);
    EXPECT_EQ(bye->GetData(), TextBytes("abc"));
    EXPECT_EQ(bye->GetByeReason(), BYE_REASON_NORMAL_TERMINATION);
}

TEST(IdbpReading, BytesAfterTheCommandAreIgnored) {
    // The bye announces no data, so reading ends with its last field and the three extra bytes
    // stay untouched.
    XpSharedPtr<IdbpByeCommand> bye =
        DecodeAs<IdbpByeCommand>(Concat({GoldenFrames::BYE_REASON_256, {0xFF, 0xFF, 0xFF}}));
    ASSERT_NE(bye.get(), nullptr);
    EXPECT_EQ(bye->GetByeReason(), BYE_REASON_FIRST_ABNORMAL);
}

TEST(IdbpReading, ReceivedHeaderIsWrittenBackAsItWasRead) {
    Bytes received = GoldenFrames::BYE_NORMAL;
    // Byte 11 is the last of the length field and byte 17 the last of the reserved block. Both
    // must survive the round trip, so a received header is not recomputed on saving.
    received[11] = 0x7F; // a length that disagrees with the body
    received[17] = 0xAA; // reserved content is not checked
    XpSharedPtr<IdbpByeCommand> bye = DecodeAs<IdbpByeCommand>(received);
    ASSERT_NE(bye.get(), nullptr);
    // The version of a received command is fixed: the setter has no effect, and the saved bytes
    // still match.
    bye->SetIdbpVersion(2);
    EXPECT_EQ(bye->GetIdbpVersion(), 1);
    EXPECT_EQ(Save(*bye), received);
}

TEST(IdbpReading, LoadOfACommandMadeToBeSentReadsTheWholeMessage) {
    IdcpCommandCreator factory(CURRENT_IDCP_PROTOCOL_VERSION);
    XpSharedPtr<IdbpCommand> bye = factory.GetIdbpCommandCreator()->Create(IDBP_COMMAND_TYPE_BYE);
    // The reader stands at the very start of the frame. A command made by the creator has no
    // header yet, so its Load must read that as well as the body.
    BinaryArchiveDeserializerByte reader(GoldenFrames::BYE_REASON_256);
    bye->Load(reader);
    EXPECT_EQ(XpSharedPtr<IdbpByeCommand>(bye, XpSharedPtrDetail::tagDynamicCast())->GetCode(), 1u);

    XpSharedPtr<IdbpCommand> hello =
        factory.GetIdbpCommandCreator()->Create(IDBP_COMMAND_TYPE_PROXY_HELLO);
    BinaryArchiveDeserializerByte byeReader(GoldenFrames::BYE_NORMAL);
    // Bytes of a different command must not load into a hello, even though they form a valid bye.
    EXPECT_THROW(hello->Load(byeReader), IDCP::CorruptedDataException);
}

} // namespace
