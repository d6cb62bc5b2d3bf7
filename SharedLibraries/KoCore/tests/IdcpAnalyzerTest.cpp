/*
 * Checks the analyzer in both directions: bytes into a command, and a command into bytes. Messages
 * are built by small helpers that lay out an IDBP frame, so each case can damage a single part of
 * an otherwise valid one. Failures come back as result codes, not exceptions, and the tests also
 * look at what is left in the caller's command or vector afterwards.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "IdbpCommandCreator.h"
#include "IdcpAnalyzer.h"
#include "IdcpCommandCreator.h"
#include "IdcpExceptions.h"
#include "KoCoreResultCodes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using ::testing::HasSubstr;

// Makes a new shared vector on each call, so the analyzer never works on the constants themselves.
XpSharedPtr<Bytes> bytes(const Bytes& content) {
    return XpSharedPtr<Bytes>(new Bytes(content));
}

// An IDBP frame: protocol type 0, the header, then the body.
Bytes idbp(unsigned char version, std::uint32_t type, const Bytes& body) {
    // The length leaves out the two bytes of the protocol type. The rest of the header has 16
    // bytes: version 2, type 4, length 4 and reserved 6. A body of 16 bytes thus gives 32 (0x20)
    // in a frame of 34. Numbers are written with the high byte first, so type 0x401 becomes 00 00
    // 04 01.
    const std::uint32_t length = 16 + static_cast<std::uint32_t>(body.size());
    Bytes frame = {0x00,
                   0x00,
                   0x00,
                   version,
                   static_cast<unsigned char>(type >> 24),
                   static_cast<unsigned char>(type >> 16),
                   static_cast<unsigned char>(type >> 8),
                   static_cast<unsigned char>(type),
                   static_cast<unsigned char>(length >> 24),
                   static_cast<unsigned char>(length >> 16),
                   static_cast<unsigned char>(length >> 8),
                   static_cast<unsigned char>(length),
                   0,
                   0,
                   0,
                   0,
                   0,
                   0};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// A protocol entry has six bytes: a name of four characters and two version bytes.
const Bytes kTcpt1 = {'T', 'C', 'P', 'T', 0x00, 0x01};
const Bytes kRest10 = {'R', 'E', 'S', 'T', 0x01, 0x00};

// The count is written as given and not taken from the entries, so the caller has to keep the two
// in step.
Bytes helloBody(std::uint32_t count, const std::vector<Bytes>& entries) {
    Bytes body = {static_cast<unsigned char>(count >> 24), static_cast<unsigned char>(count >> 16),
                  static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count)};
    for (const Bytes& entry : entries) {
        body.insert(body.end(), entry.begin(), entry.end());
    }
    return body;
}

// The smallest hello these tests accept as valid: both known protocols. The same message with one
// entry is among the damaged ones.
const Bytes kDeviceHello = idbp(1, 0x401, helloBody(2, {kTcpt1, kRest10}));

// The host's ProxyHello as it goes on the wire.
const Bytes kProxyHello = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x20,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x54, 0x43,
                           0x50, 0x54, 0x00, 0x01, 0x52, 0x45, 0x53, 0x54, 0x01, 0x00};

// Fails to write with the given reason, as a command with a bad field does.
class RefusingCommand : public IIdcpCommand {
public:
    // The reason is kept so that a test can choose the exact text and look for it in the log.
    explicit RefusingCommand(const std::string& reason) : reason_(reason) {}
    void Save(IArchiveSerializer&) override { throw IDCP::UnknownUriException(reason_); }
    void Load(IArchiveDeserializer&) override {}
    ProtocolType GetProtocolType() const override { return PROTOCOL_TYPE_REST_LIKE; }
    // Returned by reference, so the name has to be a member and not a temporary.
    const XpStringT<char>& GetCommandName() const override { return name_; }

private:
    std::string reason_;
    XpStringT<char> name_;
};

class IdcpAnalyzerTest : public ::testing::Test {
protected:
    // Must be declared before the analyzer, which is constructed from it: members are initialised
    // in the order of declaration.
    IdcpCommandCreator creator_{XpStringT<char>(CURRENT_IDCP_PROTOCOL_VERSION)};
    IdcpAnalyzer analyzer_{creator_};
};

struct ReadCase {
    const char* name;
    Bytes message;
    XpError code;
};

// Every row must leave the command null, so a caller never sees a half-read one.
TEST_F(IdcpAnalyzerTest, DamagedMessagesGiveTheirCodesAndNoCommand) {
    // Each row is damaged in one place. The Bye frame, for example, has a correct frame length of
    // 16 + 13 = 29, but its inner length 0x0A promises ten bytes where three follow. The cut
    // header stops after 14 of 18 bytes, two bytes into the reserved field.
    const ReadCase cases[] = {
        {"one byte: the reader runs out", {0x00}, kIdcpErrNotInterpretable},
        {"unknown protocol type", {0x00, 0x05}, kIdcpErrNotInterpretable},
        {"IDBP header version 2", idbp(2, 0x401, helloBody(2, {kTcpt1, kRest10})),
         kIdcpErrProtocol},
        {"DeviceHello with one known protocol", idbp(1, 0x401, helloBody(1, {kTcpt1})),
         kIdcpErrProtocol},
        {"IDBP command type 0x403", idbp(1, 0x403, {}), kIdcpErrUnknownCommand},
        {"Bye data shorter than its length",
         idbp(1, 0x402,
              {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x01, 0x02, 0x03}),
         kIdcpErrInconsistent},
        {"header cut inside the reserved field",
         Bytes(kDeviceHello.begin(), kDeviceHello.begin() + 14), kIdcpErrNotInterpretable},
    };
    for (const ReadCase& read : cases) {
        SCOPED_TRACE(read.name);
        XpSharedPtr<IIdcpCommand> command;
        EXPECT_EQ(read.code, analyzer_.GetIdcpCommand(command, bytes(read.message)));
        EXPECT_EQ(nullptr, command.get());
    }
}

TEST_F(IdcpAnalyzerTest, AValidMessageBecomesItsCommand) {
    XpSharedPtr<IIdcpCommand> command;
    ASSERT_EQ(kXpErrSuccess, analyzer_.GetIdcpCommand(command, bytes(kDeviceHello)));

    // The analyzer hands out the base type; the cast gives null if another command was made, which
    // the assertion below catches.
    const XpSharedPtr<IdbpDeviceHelloCommand> hello(command, XpSharedPtrDetail::tagDynamicCast());
    ASSERT_NE(nullptr, hello.get());
    EXPECT_TRUE(hello->IsSupportedProtocol(PROTOCOL_TYPE_TCPT, 1));
}

TEST_F(IdcpAnalyzerTest, AFailedReadKeepsTheEarlierCommand) {
    XpSharedPtr<IIdcpCommand> command;
    ASSERT_EQ(kXpErrSuccess, analyzer_.GetIdcpCommand(command, bytes(kDeviceHello)));
    // A raw pointer is enough to compare identity, and it stays valid while the shared pointer
    // still holds the object.
    IIdcpCommand* earlier = command.get();

    EXPECT_EQ(kIdcpErrNotInterpretable, analyzer_.GetIdcpCommand(command, bytes({0x00})));
    EXPECT_EQ(earlier, command.get());
}

// Success does not promise a command: with no bytes to read the result is success and null, so
// callers must test the pointer as well.
TEST_F(IdcpAnalyzerTest, AnEmptyMessageHoldsNoCommand) {
    XpSharedPtr<IIdcpCommand> command;
    EXPECT_EQ(kXpErrSuccess, analyzer_.GetIdcpCommand(command, bytes({})));
    EXPECT_EQ(nullptr, command.get());
}

TEST_F(IdcpAnalyzerTest, AMissingBufferOrCommandIsRefused) {
    XpSharedPtr<IIdcpCommand> command;
    EXPECT_EQ(kXpErrMissingArgument, analyzer_.GetIdcpCommand(command, XpSharedPtr<Bytes>()));

    const XpSharedPtr<IIdcpCommand> bye(
        creator_.GetIdbpCommandCreator()->CreateByeCommand(BYE_REASON_NORMAL_TERMINATION));
    EXPECT_EQ(kXpErrMissingArgument, analyzer_.GetSerializedBytes(XpSharedPtr<Bytes>(), bye));

    // Filled beforehand to show that the arguments are checked before the vector is cleared: a
    // refused call leaves both bytes in place.
    const XpSharedPtr<Bytes> untouched = bytes({0x01, 0x02});
    EXPECT_EQ(kXpErrMissingArgument,
              analyzer_.GetSerializedBytes(untouched, XpSharedPtr<IIdcpCommand>()));
    EXPECT_EQ((Bytes{0x01, 0x02}), *untouched);
}

TEST_F(IdcpAnalyzerTest, WritingReplacesWhatTheVectorHeld) {
    const XpSharedPtr<IIdcpCommand> hello(
        creator_.GetIdbpCommandCreator()->CreateProxyHelloCommand());
    // Old content that must vanish. If the writer appended, the output would start with these
    // three bytes instead of the protocol type.
    const XpSharedPtr<Bytes> output = bytes({0xAA, 0xBB, 0xCC});

    EXPECT_EQ(kXpErrSuccess, analyzer_.GetSerializedBytes(output, hello));
    EXPECT_EQ(kProxyHello, *output);
}

TEST_F(IdcpAnalyzerTest, ARefusedListIsLoggedAndLeavesOnlyTheHeader) {
    CapturedLog log;
    const XpSharedPtr<IdbpProxyHelloCommand> hello(
        creator_.GetIdbpCommandCreator()->Create(IDBP_COMMAND_TYPE_PROXY_HELLO),
        XpSharedPtrDetail::tagDynamicCast());
    ASSERT_NE(nullptr, hello.get());
    // One protocol is not enough for a hello, so writing fails when the list is reached, after the
    // header has already gone out.
    hello->AddSupportedProtocol(PROTOCOL_TYPE_TCPT, 1);
    const XpSharedPtr<Bytes> output = bytes({});

    EXPECT_EQ(kIdcpErrProtocol,
              analyzer_.GetSerializedBytes(output, XpSharedPtr<IIdcpCommand>(hello)));

    // Two bytes of protocol type and 16 of header. A failed write therefore does not empty the
    // vector, and its content must not be sent without looking at the code.
    EXPECT_EQ(18u, output->size());
    // Built by the exception's own function, so the test does not repeat its wording.
    const std::string reason =
        IDCP::InsufficientProtocolsException::CreateReasonStringByInsufficientProtocols(
            PROTOCOL_TYPE_INVALID, 0);
    EXPECT_THAT(log.Lines(), ::testing::Contains(HasSubstr("@  ERROR@ IDCP : " + reason)));
}

TEST_F(IdcpAnalyzerTest, AReasonIsLoggedAsItIsEvenWithPercentSigns) {
    CapturedLog log;
    // The text has to reach the logger as an argument. Used as a format, %s and %d would read
    // arguments that do not exist and %n would write through one.
    const std::string reason = "Unknown URI (uri='/task%s%d%n')";

    EXPECT_EQ(kIdcpErrNotInterpretable,
              analyzer_.GetSerializedBytes(bytes({}),
                                           XpSharedPtr<IIdcpCommand>(new RefusingCommand(reason))));

    EXPECT_THAT(log.Lines(), ::testing::Contains(HasSubstr("IDCP : " + reason)));
}

} // namespace
