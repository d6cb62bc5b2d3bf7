/*
 * Pins the log lines written while IDCP messages are decoded, built and saved. The fixture
 * captures the log, and TakeLines() hands out only the IDCP lines added since the previous call,
 * so one test can check several messages in turn. The reading test feeds altered copies of golden
 * frames to the decoder; the writing test drives one DeviceHello through two refused saves; the
 * last test covers the setter of a received header.
 */
#include "BinaryArchiverByte.h"
#include "CapturedLog.h"
#include "IdcpCommandCreator.h"
#include "support/IdcpGoldenFrames.h"
#include "support/IdcpTestWire.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Every IDCP line the code under test logs, with the settings and the logger made afresh
// for each test.
class IdcpLogLines : public testing::Test {
protected:
    // Each IDCP line logged since the last call, as its level marker and text.
    std::vector<std::string> TakeLines() {
        // Sits between the level marker and the text. It is cut out and the two parts are joined
        // with one blank, which gives the form "@   WARN@ Unknown ...".
        static const std::string category = " IDCP : ";
        const std::vector<std::string> all = log_.Lines();
        std::vector<std::string> lines;
        for (std::size_t index = taken_; index < all.size(); ++index) {
            const std::size_t at = all[index].find(category);
            if (at != std::string::npos)
                lines.push_back(all[index].substr(0, at) + " " +
                                all[index].substr(at + category.size()));
        }
        // Moves past the lines of other categories too, so nothing logged for one case is counted
        // for the next.
        taken_ = all.size();
        return lines;
    }

private:
    CapturedLog log_;
    std::size_t taken_ = 0;
};

const Bytes TCPT_1{'T', 'C', 'P', 'T', 0x00, 0x01};

// The 18 bytes ahead of the command's own fields: protocol type in bytes 0 and 1, version in 2 and
// 3, command type in 4 to 7, four more bytes, then six reserved ones. The cases append a tail of
// their own.
Bytes HelloHeader() {
    return Bytes(GoldenFrames::DEVICE_HELLO.begin(), GoldenFrames::DEVICE_HELLO.begin() + 18);
}

Bytes ByeHeader() {
    return Bytes(GoldenFrames::BYE_NORMAL.begin(), GoldenFrames::BYE_NORMAL.begin() + 18);
}

struct ReadCase {
    const char* name;
    std::function<Bytes()> message;
    std::vector<std::string> lines;
};

TEST_F(IdcpLogLines, ReadingLogsWhatItRefusesOrCorrects) {
    const ReadCase cases[] = {
        {"unknown tag and short count",
         [] { return GoldenFrames::DEVICE_HELLO_UNKNOWN_TAG; },
         {"@   WARN@ Unknown protocol tag is skipped. (Tag=ABCD, Version=1)",
          "@   WARN@ I did not have Parse by the protocol data of a thing appointed in Number. "
          "(Number=3, ParseCnt=2)"}},
        {"one protocol twice",
         [] {
             // Two entries are declared and two arrive, but the repeated TCPT counts once, so
             // ParseCnt is 1. That draws the warning first and then the error, as two different
             // protocols are needed.
             return Concat({HelloHeader(), {0, 0, 0, 2}, TCPT_1, TCPT_1});
         },
         {"@   WARN@ I did not have Parse by the protocol data of a thing appointed in Number. "
          "(Number=2, ParseCnt=1)",
          "@  ERROR@ Supported protcol num is not enough(Expected=2, Actual=1)"}},
        {"no entries",
         [] {
             return Concat({HelloHeader(), {0, 0, 0, 0}});
         },
         {"@  ERROR@ Sequence of Supported Protocol data field length is 0"}},
        {"entries not aligned",
         [] {
             // One whole entry of 6 bytes and 2 further bytes make 8, which is no multiple of 6.
             // The declared count of 3 plays no part in the message.
             return Concat({HelloHeader(), {0, 0, 0, 3}, TCPT_1, {'R', 'E'}});
         },
         {"@  ERROR@ Sequence of Supported Protocol data field length is not align Supported "
          "Protocol Length(Length=8, Supported Protocol Length=6)"}},
        {"unknown bye code and reason",
         [] {
             // The tail is two bytes of code, four of reason and four of data length. Unknown
             // values here draw warnings, not errors.
             return Concat({ByeHeader(), {0, 5}, {0, 0, 0, 7}, {0, 0, 0, 0}});
         },
         {"@   WARN@ IDBP Bye, Unknown termination code is specified. (Code=5)",
          "@   WARN@ IDBP Bye, Unknown termination reason is specified. (Reason=7)"}},
        {"bye data short",
         [] {
             return Concat({ByeHeader(), {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 10}, {1, 2, 3}});
         },
         {"@  ERROR@ IDBP Bye, Length field and byte size are different(ExpectedLength=10, "
          "ActualLength=3)"}},
        {"protocol type 3",
         [] {
             return Bytes{0x00, 0x03};
         },
         {"@  ERROR@ IdcpProtocolType::Load() unknown protocol(protocolType=3)"}},
        {"version 2",
         [] {
             Bytes bytes = ByeHeader();
             bytes[3] = 2;
             return bytes;
         },
         {"@  ERROR@ Unknown IDBPVersion is detected. (2)"}},
        {"type 0x403",
         [] {
             Bytes bytes = ByeHeader();
             // The low byte of the command type: 0x0403 is the 1027 in the log line.
             bytes[7] = 0x03;
             return bytes;
         },
         {"@  ERROR@ Unknown IDBPCommand is detected.(1027)"}},
        {"reserved cut",
         [] {
             Bytes bytes = ByeHeader();
             // Keeps the 12 bytes before the reserved field and 2 of its 6 bytes.
             bytes.resize(14);
             return bytes;
         },
         {"@  ERROR@ IDBP Reserved Field is too short(ExpectedLength=6, ActualLength=2)"}},
    };
    for (const ReadCase& c : cases) {
        // A refusal comes back as a class name, not as an exception, so the loop goes on to the
        // next case. Only the log is checked here.
        DecodeOutcome(c.message());
        EXPECT_EQ(TakeLines(), c.lines) << c.name;
    }
}

TEST_F(IdcpLogLines, WritingLogsWhatItRefuses) {
    IdcpCommandCreator factory(CURRENT_IDCP_PROTOCOL_VERSION);
    XpSharedPtr<IdbpCommandCreator> creator = factory.GetIdbpCommandCreator();
    Bytes bytes;
    BinaryArchiveSerializerByte writer(bytes);

    XpSharedPtr<IdbpDeviceHelloCommand> device(creator->Create(IDBP_COMMAND_TYPE_DEVICE_HELLO),
                                               XpSharedPtrDetail::tagDynamicCast());
    device->AddSupportedProtocol(PROTOCOL_TYPE_IDBP, 1);
    // One protocol is below the minimum of two. This check comes before the entries are converted,
    // so the call logs a single line and no warning about IDBP.
    EXPECT_ANY_THROW(device->Save(writer));
    device->AddSupportedProtocol(PROTOCOL_TYPE_TCPT, 1);
    device->AddSupportedProtocol(PROTOCOL_TYPE_REST_LIKE, 0x0100);
    // Now three protocols are listed, but IDBP cannot be turned into an entry and is passed over
    // with a warning. That leaves 2 * 6 = 12 bytes where 3 * 6 = 18 are expected, and the save is
    // refused.
    EXPECT_ANY_THROW(device->Save(writer));
    EXPECT_ANY_THROW(creator->Create(static_cast<IdbpCommandType>(1027)));
    EXPECT_EQ(TakeLines(),
              (std::vector<std::string>{
                  "@  ERROR@ Supported protocol number is not enough(Expected=2, Actual=1)",
                  "@   WARN@ The protocol type that I could not generate was set. "
                  "(ProtocolType=0, Version=1)",
                  "@  ERROR@ IDBP DeviceHello, Sequence of Supported Protocol data field length "
                  "is not match(protocol num=3, ExpectedLength=18, ActualLength=12)",
                  "@  ERROR@ IDBP Command is detected. command instance create "
                  "failed(IDBPCommandType=1027)",
              }));
}

TEST_F(IdcpLogLines, VersionOfAReceivedHeaderIsKept) {
    BinaryArchiveDeserializerByte reader(GoldenFrames::BYE_NORMAL);
    IdcpCommandCreator factory(CURRENT_IDCP_PROTOCOL_VERSION);
    XpSharedPtr<IdbpCommand> bye(factory.Create(reader), XpSharedPtrDetail::tagDynamicCast());
    // The header was filled by decoding, so the setter answers with a warning and does not throw.
    bye->SetIdbpVersion(1);
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"@   WARN@ IDBP already get header."});
}

} // namespace
