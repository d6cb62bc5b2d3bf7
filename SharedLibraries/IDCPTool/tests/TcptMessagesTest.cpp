/*
 * Tests the TCPT commands in both directions: made by the creator and saved to bytes, and decoded
 * by the factory from golden, camera and hand-built frames. A frame begins with 18 bytes: two of
 * protocol type, two of version, four of command type, four of length and six reserved. The body
 * follows, and its layout depends on the command type. Bodies with variable data carry a length of
 * their own, and decoding goes by that one, not by the length in the header. Received values are
 * kept as they came where possible, so some commands can be read but not written again.
 */
#include "BinaryArchiverByte.h"
#include "IdcpCommandCreator.h"
#include "IdcpExceptions.h"
#include "TcptCommandCreator.h"
#include "support/IdcpCameraFrames.h"
#include "support/IdcpGoldenFrames.h"
#include "support/IdcpTestWire.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Gives each test its own factory and the TCPT creator belonging to it, so commands can be made
// with one and decoded with the other.
class TcptTest : public testing::Test {
protected:
    IdcpCommandCreator factory_{CURRENT_IDCP_PROTOCOL_VERSION};
    XpSharedPtr<TcptCommandCreator> creator_ = factory_.GetTcptCommandCreator();
};

TEST_F(TcptTest, SendDataIsTheGolden28Bytes) {
    const XpSharedPtr<TcptSendDataCommand> command =
        creator_->CreateSendDataCommand(7, Bytes{0x41, 0x42});
    // The command length leaves out the two bytes of protocol type: 28 - 2 = 26, made up of 16
    // header bytes, 4 of connection identifier, 4 of data length and 2 of data.
    EXPECT_EQ(command->GetCommandLength(), 26u);
    EXPECT_EQ(Save(*command), GoldenFrames::TCPT_SEND_DATA);
}

TEST_F(TcptTest, NotifyIsTheGolden32Bytes) {
    const XpSharedPtr<TcptNotifyCommand> command =
        creator_->CreateNotifyCommand(5, 0, TCPT_NOTIFY_REASON_CLOSED);
    // 16 header bytes, 4 of identifier, 2 of status, 4 of reason and 4 of data length make 30; no
    // data follow.
    EXPECT_EQ(command->GetCommandLength(), 30u);
    EXPECT_EQ(Save(*command), GoldenFrames::TCPT_NOTIFY);
}

// Create gives a command of the right class with its header filled in but no connection chosen.
// The disconnect length of 20 is already final, as its body is only the four-byte identifier.
TEST_F(TcptTest, CommandsCarryTheirTypeAndName) {
    const XpSharedPtr<TcptCommand> connect = creator_->Create(TCPT_COMMAND_TYPE_CONNECT);
    const XpSharedPtr<TcptCommand> disconnect = creator_->Create(TCPT_COMMAND_TYPE_DISCONNECT);
    const XpSharedPtr<TcptCommand> sendData = creator_->Create(TCPT_COMMAND_TYPE_SEND_DATA);
    const XpSharedPtr<TcptCommand> notify = creator_->Create(TCPT_COMMAND_TYPE_NOTIFY);
    EXPECT_EQ(std::string(connect->GetCommandName()), "Connect command");
    EXPECT_EQ(std::string(disconnect->GetCommandName()), "Disconnect command");
    EXPECT_EQ(std::string(sendData->GetCommandName()), "SendData command");
    EXPECT_EQ(std::string(notify->GetCommandName()), "Notify command");
    EXPECT_EQ(disconnect->GetTcptCommandType(), TCPT_COMMAND_TYPE_DISCONNECT);
    EXPECT_EQ(notify->GetProtocolType(), PROTOCOL_TYPE_TCPT);
    EXPECT_EQ(connect->GetTcptVersion(), 1);
    EXPECT_EQ(disconnect->GetCommandLength(), 20u);
}

TEST_F(TcptTest, CameraConnectIsReadAndWrittenBackUnchanged) {
    const XpSharedPtr<TcptConnectCommand> connect =
        DecodeAs<TcptConnectCommand>(factory_, CameraFrames::TCPT_CONNECT);
    ASSERT_NE(connect.get(), nullptr);
    EXPECT_EQ(connect->GetId(), 3u);
    EXPECT_EQ(connect->GetPort(), 443);
    EXPECT_EQ(std::string(connect->GetHostName()), "example.com");
    EXPECT_EQ(connect->GetLength(), 11u);
    // 16 header bytes, 4 of identifier, 2 of port, 4 of host name length and the 11 characters of
    // the name.
    EXPECT_EQ(connect->GetCommandLength(), 37u);
    EXPECT_EQ(Save(*connect), CameraFrames::TCPT_CONNECT);
}

TEST_F(TcptTest, CameraDisconnectAndSendDataAreReadAndWrittenBackUnchanged) {
    const XpSharedPtr<TcptDisconnectCommand> disconnect =
        DecodeAs<TcptDisconnectCommand>(factory_, CameraFrames::TCPT_DISCONNECT);
    ASSERT_NE(disconnect.get(), nullptr);
    EXPECT_EQ(disconnect->GetId(), 3u);
    EXPECT_EQ(Save(*disconnect), CameraFrames::TCPT_DISCONNECT);

    const XpSharedPtr<TcptSendDataCommand> sendData =
        DecodeAs<TcptSendDataCommand>(factory_, GoldenFrames::TCPT_SEND_DATA);
    ASSERT_NE(sendData.get(), nullptr);
    EXPECT_EQ(sendData->GetId(), 7u);
    EXPECT_EQ(sendData->GetData(), (Bytes{0x41, 0x42}));
    EXPECT_EQ(Save(*sendData), GoldenFrames::TCPT_SEND_DATA);
}

// The values sit at edges: the largest identifier must come back unsigned, and 300 data bytes need
// more than the lowest byte of the length field.
TEST_F(TcptTest, HostCommandsDecodeToTheirValues) {
    const Bytes payload(300, 0x5A);
    const XpSharedPtr<TcptSendDataCommand> sendData = DecodeAs<TcptSendDataCommand>(
        factory_, Save(*creator_->CreateSendDataCommand(0xFFFFFFFF, payload)));
    ASSERT_NE(sendData.get(), nullptr);
    EXPECT_EQ(sendData->GetId(), 0xFFFFFFFFu);
    EXPECT_EQ(sendData->GetLength(), 300u);
    EXPECT_EQ(sendData->GetData(), payload);

    const XpSharedPtr<TcptNotifyCommand> notify = DecodeAs<TcptNotifyCommand>(
        factory_, Save(*creator_->CreateNotifyCommand(9, 1, TCPT_NOTIFY_REASON_ERROR)));
    ASSERT_NE(notify.get(), nullptr);
    EXPECT_EQ(notify->GetId(), 9u);
    EXPECT_EQ(notify->GetStatus(), 1);
    EXPECT_EQ(notify->GetReason(), TCPT_NOTIFY_REASON_ERROR);
    EXPECT_TRUE(notify->GetData().empty());
}

// The length counts the seven characters only, so the command has 26 + 7 = 33 bytes. A terminator
// counted by mistake would give 8 and 34.
TEST_F(TcptTest, ConnectMadeByTheCreatorKeepsTheHostNameWithoutTerminator) {
    const XpSharedPtr<TcptConnectCommand> connect =
        creator_->CreateConnectCommand(4, 80, XpStringT<char>("abcdefg"));
    EXPECT_EQ(connect->GetLength(), 7u);
    EXPECT_EQ(connect->GetCommandLength(), 33u);
    const XpSharedPtr<TcptConnectCommand> read =
        DecodeAs<TcptConnectCommand>(factory_, Save(*connect));
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(std::string(read->GetHostName()), "abcdefg");
    EXPECT_EQ(read->GetPort(), 80);
}

// What the creator refuses when it makes a command.
struct CreationCase {
    const char* name;
    // Receives the creator of the running test, so the table can be built before any fixture
    // exists.
    std::function<void(const TcptCommandCreator&)> make;
    // The class name of the expected exception, or "none" when the command has to be made.
    const char* exception;
};

// GoogleTest finds this by the argument type and prints the case name; otherwise it would dump the
// bytes of the structure.
void PrintTo(const CreationCase& creation, std::ostream* stream) {
    *stream << creation.name;
}

// Joins the fixture to a table, so every row runs with a fresh factory and creator.
class TcptCreation : public TcptTest, public testing::WithParamInterface<CreationCase> {};

TEST_P(TcptCreation, RefusesWhatCannotBeSent) {
    EXPECT_EQ(ExceptionName([&] { GetParam().make(*creator_); }), GetParam().exception);
}

// Connection zero is refused for data and connect but allowed for a notify. An empty host name is
// refused here, although a received connect may have one. 1280 and 1285 are the neighbours of the
// valid command types 1281 to 1284.
INSTANTIATE_TEST_SUITE_P(
    Tcpt, TcptCreation,
    testing::Values(
        CreationCase{"SendDataToConnectionZero",
                     [](const TcptCommandCreator& c) { c.CreateSendDataCommand(0, {1}); },
                     "ProhibitedTcptIdException"},
        CreationCase{"ConnectToConnectionZero",
                     [](const TcptCommandCreator& c) { c.CreateConnectCommand(0, 80, "host"); },
                     "ProhibitedTcptIdException"},
        CreationCase{"ConnectWithoutHostName",
                     [](const TcptCommandCreator& c) { c.CreateConnectCommand(1, 80, ""); },
                     "out_of_range"},
        CreationCase{"NotifyForConnectionZero",
                     [](const TcptCommandCreator& c) {
                         c.CreateNotifyCommand(0, 0, TCPT_NOTIFY_REASON_CLOSED);
                     },
                     "none"},
        CreationCase{
            "TypeBelowTheSet",
            [](const TcptCommandCreator& c) { c.Create(static_cast<TcptCommandType>(1280)); },
            "UnknownCommandException"},
        CreationCase{
            "TypeAboveTheSet",
            [](const TcptCommandCreator& c) { c.Create(static_cast<TcptCommandType>(1285)); },
            "UnknownCommandException"}),
    [](const testing::TestParamInfo<CreationCase>& info) { return info.param.name; });

// The version is checked when a command is made, not when the creator is constructed: building one
// for version 0 succeeds, and each attempt to use it throws.
TEST(TcptCommandCreator, OfAnotherVersionMakesNoCommand) {
    const TcptCommandCreator creator(0);
    for (const TcptCommandType type : {TCPT_COMMAND_TYPE_CONNECT, TCPT_COMMAND_TYPE_DISCONNECT,
                                       TCPT_COMMAND_TYPE_SEND_DATA, TCPT_COMMAND_TYPE_NOTIFY})
        EXPECT_THROW(creator.Create(type), IDCP::NonSupportedProtocolException) << type;
    EXPECT_THROW(creator.CreateSendDataCommand(1, {1}), IDCP::NonSupportedProtocolException);
}

// The reason is offered as a plain 32-bit number, because most rows need values that are not named
// reasons.
struct NotifyReasonCase {
    const char* name;
    std::uint16_t status;
    std::uint32_t offered;
    TcptNotifyReason stored;
};

void PrintTo(const NotifyReasonCase& reason, std::ostream* stream) {
    *stream << reason.name;
}

class NotifyReasons : public TcptTest, public testing::WithParamInterface<NotifyReasonCase> {};

// A status other than zero decides alone and makes the reason ERROR, whatever was offered. With
// status zero, 0 and 1 are kept as CLOSED and ERROR and other values become INVALID. So reason 7
// is stored as INVALID with status 0 but as ERROR with status 3. Making and reading have to agree
// on this.
TEST_P(NotifyReasons, AreJudgedAfterTheStatusWhenMadeAndWhenRead) {
    const NotifyReasonCase& reason = GetParam();
    const auto offered = static_cast<TcptNotifyReason>(reason.offered);
    EXPECT_EQ(creator_->CreateNotifyCommand(5, reason.status, offered)->GetReason(), reason.stored);

    // The same values as raw bytes, so that the check on reading is reached without the creator
    // having corrected the reason first. The closing zero is the data length.
    const Bytes received =
        Concat({TcptHeader(1284, 30), Be32(5), Be16(reason.status), Be32(reason.offered), Be32(0)});
    const XpSharedPtr<TcptNotifyCommand> notify = DecodeAs<TcptNotifyCommand>(factory_, received);
    ASSERT_NE(notify.get(), nullptr);
    EXPECT_EQ(notify->GetReason(), reason.stored);
    // Only the reason is adjusted; the status stays as received.
    EXPECT_EQ(notify->GetStatus(), reason.status);
}

INSTANTIATE_TEST_SUITE_P(
    Tcpt, NotifyReasons,
    testing::Values(
        NotifyReasonCase{"ClosedWithoutError", 0, 0, TCPT_NOTIFY_REASON_CLOSED},
        NotifyReasonCase{"ErrorReasonWithoutErrorStatus", 0, 1, TCPT_NOTIFY_REASON_ERROR},
        NotifyReasonCase{"ReasonTwo", 0, 2, TCPT_NOTIFY_REASON_INVALID},
        NotifyReasonCase{"ReasonSeven", 0, 7, TCPT_NOTIFY_REASON_INVALID},
        NotifyReasonCase{"ReasonAtTheMarker", 0, 0x7FFFFFFF, TCPT_NOTIFY_REASON_INVALID},
        NotifyReasonCase{"LargestReason", 0, 0xFFFFFFFF, TCPT_NOTIFY_REASON_INVALID},
        NotifyReasonCase{"FailedWithErrorReason", 1, 1, TCPT_NOTIFY_REASON_ERROR},
        NotifyReasonCase{"ErrorStatusWithReasonZero", 1, 0, TCPT_NOTIFY_REASON_ERROR},
        NotifyReasonCase{"ErrorStatusThreeWithReasonZero", 3, 0, TCPT_NOTIFY_REASON_ERROR},
        NotifyReasonCase{"ErrorStatusWithUnknownReason", 3, 7, TCPT_NOTIFY_REASON_ERROR},
        NotifyReasonCase{"LargestStatusWithTheMarker", 0xFFFF, 0x7FFFFFFF,
                         TCPT_NOTIFY_REASON_ERROR}),
    [](const testing::TestParamInfo<NotifyReasonCase>& info) { return info.param.name; });

// A received message and the class that decoding it ends with ("none" for a command).
struct ReceiptCase {
    const char* name;
    Bytes bytes;
    const char* outcome;
};

void PrintTo(const ReceiptCase& receipt, std::ostream* stream) {
    *stream << receipt.name;
}

// Returns the first size bytes. The size must not exceed that of the frame, as the iterator would
// otherwise run past its end.
Bytes Cut(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

// Works on a copy, so the shared golden frame stays unchanged; at() throws if the offset lies
// outside the frame.
Bytes WithHeaderByte(Bytes bytes, std::size_t offset, unsigned char value) {
    bytes.at(offset) = value;
    return bytes;
}

class TcptReceipt : public TcptTest, public testing::WithParamInterface<ReceiptCase> {};

// Compares only the outcome by name; tests further down look at the values of commands that are
// accepted.
TEST_P(TcptReceipt, EndsWithTheRightCommandOrException) {
    EXPECT_EQ(DecodeOutcome(factory_, GetParam().bytes), GetParam().outcome);
}

// How a cut frame fails depends on where it ends. A number that is incomplete, or a block of bytes
// with nothing left to read, gives out_of_range. A block that is partly there is read short and
// then judged by its field: reserved bytes give CorruptedDataException, a host name or notify data
// InconsistentDataException, and send data are accepted. A wrong header length, non-zero reserved
// bytes and bytes after the body do no harm. Connection zero is refused in everything but a
// notify.
INSTANTIATE_TEST_SUITE_P(
    Tcpt, TcptReceipt,
    testing::Values(
        ReceiptCase{"Version2", WithHeaderByte(GoldenFrames::TCPT_NOTIFY, 3, 0x02),
                    "NonSupportedProtocolException"},
        ReceiptCase{"Version0", WithHeaderByte(GoldenFrames::TCPT_NOTIFY, 3, 0x00),
                    "NonSupportedProtocolException"},
        ReceiptCase{"CommandType1280", Concat({TcptHeader(1280, 20), Be32(1)}),
                    "UnknownCommandException"},
        ReceiptCase{"CommandType1285", Concat({TcptHeader(1285, 20), Be32(1)}),
                    "UnknownCommandException"},
        ReceiptCase{"EndsBeforeTheVersion", Cut(GoldenFrames::TCPT_NOTIFY, 2), "out_of_range"},
        ReceiptCase{"EndsInsideTheLength", Cut(GoldenFrames::TCPT_NOTIFY, 10), "out_of_range"},
        ReceiptCase{"EndsRightBeforeTheReserved", Cut(GoldenFrames::TCPT_NOTIFY, 12),
                    "out_of_range"},
        ReceiptCase{"EndsAfterOneReservedByte", Cut(GoldenFrames::TCPT_NOTIFY, 13),
                    "CorruptedDataException"},
        ReceiptCase{"EndsAfterThreeReservedBytes", Cut(GoldenFrames::TCPT_NOTIFY, 15),
                    "CorruptedDataException"},
        ReceiptCase{"EndsAfterFiveReservedBytes", Cut(GoldenFrames::TCPT_NOTIFY, 17),
                    "CorruptedDataException"},
        ReceiptCase{"EndsAfterTheHeader", Cut(GoldenFrames::TCPT_NOTIFY, 18), "out_of_range"},
        ReceiptCase{
            "NonZeroReserved",
            Concat({Cut(GoldenFrames::TCPT_SEND_DATA, 12), Bytes(6, 0xEE), Be32(7), Be32(0)}),
            "none"},
        ReceiptCase{"HeaderLengthDisagreeingWithTheBody", Concat({TcptHeader(1282, 999), Be32(3)}),
                    "none"},
        ReceiptCase{"TrailingBytesAfterTheBody", Concat({CameraFrames::TCPT_DISCONNECT, {1, 2, 3}}),
                    "none"},
        ReceiptCase{"ConnectToConnectionZero",
                    Concat({TcptHeader(1281, 26), Be32(0), Be16(80), Be32(0)}),
                    "ProhibitedTcptIdException"},
        ReceiptCase{"DisconnectOfConnectionZero", Concat({TcptHeader(1282, 20), Be32(0)}),
                    "ProhibitedTcptIdException"},
        ReceiptCase{"SendDataToConnectionZero",
                    Concat({TcptHeader(1283, 26), Be32(0), Be32(2), {0x41, 0x42}}),
                    "ProhibitedTcptIdException"},
        ReceiptCase{"NotifyForConnectionZero",
                    Concat({TcptHeader(1284, 30), Be32(0), Be16(0), Be32(0), Be32(0)}), "none"},
        ReceiptCase{"ConnectWithEmptyHostName",
                    Concat({TcptHeader(1281, 26), Be32(1), Be16(80), Be32(0)}), "none"},
        ReceiptCase{"ConnectHostName10With4Left",
                    Concat({TcptHeader(1281, 36), Be32(1), Be16(80), Be32(10), TextBytes("host")}),
                    "InconsistentDataException"},
        ReceiptCase{"ConnectHostName10WithNoneLeft",
                    Concat({TcptHeader(1281, 36), Be32(1), Be16(80), Be32(10)}), "out_of_range"},
        ReceiptCase{"ConnectEndsInsideThePort", Concat({TcptHeader(1281, 26), Be32(1), {0x00}}),
                    "out_of_range"},
        ReceiptCase{"SendData100With60Left",
                    Concat({TcptHeader(1283, 124), Be32(1), Be32(100), Bytes(60, 0x33)}), "none"},
        ReceiptCase{"SendData100WithNoneLeft", Concat({TcptHeader(1283, 124), Be32(1), Be32(100)}),
                    "out_of_range"},
        ReceiptCase{"SendDataWithoutData", Concat({TcptHeader(1283, 24), Be32(1), Be32(0)}),
                    "none"},
        ReceiptCase{"NotifyData4With2Left",
                    Concat({TcptHeader(1284, 34), Be32(1), Be16(0), Be32(0), Be32(4), {1, 2}}),
                    "InconsistentDataException"},
        ReceiptCase{"NotifyData4WithNoneLeft",
                    Concat({TcptHeader(1284, 34), Be32(1), Be16(0), Be32(0), Be32(4)}),
                    "out_of_range"},
        ReceiptCase{
            "NotifyWithItsData",
            Concat({TcptHeader(1284, 34), Be32(1), Be16(1), Be32(1), Be32(4), {1, 2, 3, 4}}),
            "none"},
        ReceiptCase{"NotifyEndsInsideTheReason",
                    Concat({TcptHeader(1284, 30), Be32(1), Be16(0), {0, 0}}), "out_of_range"}),
    [](const testing::TestParamInfo<ReceiptCase>& info) { return info.param.name; });

// The body announces 100 bytes and 60 follow. Both facts are kept: the length stays 100 and the
// data hold 60 bytes, so a caller must take the size from the data.
TEST_F(TcptTest, ShortSendDataKeepsWhatArrivedAndTheAnnouncedLength) {
    const XpSharedPtr<TcptSendDataCommand> sendData = DecodeAs<TcptSendDataCommand>(
        factory_, Concat({TcptHeader(1283, 124), Be32(1), Be32(100), Bytes(60, 0x33)}));
    ASSERT_NE(sendData.get(), nullptr);
    EXPECT_EQ(sendData->GetLength(), 100u);
    EXPECT_EQ(sendData->GetData(), Bytes(60, 0x33));
    // Written again it would announce data it does not have.
    EXPECT_THROW(Save(*sendData), IDCP::InconsistentDataException);
}

// Whoever sends received data on takes them out; the command stays one that can be written.
TEST_F(TcptTest, DataTakenFromAReceivedSendDataLeaveItEmptyAndConsistent) {
    const XpSharedPtr<TcptSendDataCommand> sendData =
        DecodeAs<TcptSendDataCommand>(factory_, GoldenFrames::TCPT_SEND_DATA);
    ASSERT_NE(sendData.get(), nullptr);
    // Taking the data also sets the length to zero. If it stayed 2, the Save at the end would
    // throw because length and data disagree.
    EXPECT_EQ(sendData->TakeData(), (Bytes{0x41, 0x42}));
    EXPECT_TRUE(sendData->GetData().empty());
    EXPECT_EQ(sendData->GetLength(), 0u);
    // A second call is allowed and gives an empty result.
    EXPECT_TRUE(sendData->TakeData().empty());
    EXPECT_EQ(ExceptionName([&] { Save(*sendData); }), "none");
}

// Room is made for what a made command holds, never for what a camera announced.
TEST_F(TcptTest, WritingAReceivedSendDataMakesNoRoomForItsAnnouncedLength) {
    // 256 MiB announced with two bytes behind it, large enough that reserving room by the length
    // field would be plain to see.
    const std::uint32_t announced = 256 * 1024 * 1024;
    const XpSharedPtr<TcptSendDataCommand> sendData = DecodeAs<TcptSendDataCommand>(
        factory_, Concat({TcptHeader(1283, 24 + announced), Be32(1), Be32(announced), {1, 2}}));
    ASSERT_NE(sendData.get(), nullptr);
    // The test owns the buffer and calls the command's Save directly, because the capacity has to
    // be looked at after the exception.
    Bytes written;
    BinaryArchiveSerializerByte writer(written);
    EXPECT_THROW(sendData->Save(writer), IDCP::InconsistentDataException);
    EXPECT_LT(written.capacity(), 1024u);
}

// The two extra bytes come after a data length of zero, so they must not end up as notify data.
TEST_F(TcptTest, NotifyWithoutDataEndsAfterItsLengthField) {
    const XpSharedPtr<TcptNotifyCommand> notify =
        DecodeAs<TcptNotifyCommand>(factory_, Concat({GoldenFrames::TCPT_NOTIFY, {0xAA, 0xBB}}));
    ASSERT_NE(notify.get(), nullptr);
    EXPECT_EQ(notify->GetLength(), 0u);
    EXPECT_TRUE(notify->GetData().empty());
}

TEST_F(TcptTest, ReceivedHeaderIsWrittenBackAsItWasRead) {
    // Takes the protocol type, version and command type from the golden frame, then puts 999 where
    // the length of 26 would be and fills the reserved bytes. Save has to return exactly these
    // bytes, so it may neither recompute the length nor clear the reserved field.
    const Bytes received = Concat({Cut(GoldenFrames::TCPT_SEND_DATA, 8),
                                   Be32(999),
                                   Bytes{1, 2, 3, 4, 5, 6},
                                   Be32(7),
                                   Be32(2),
                                   {0x41, 0x42}});
    const XpSharedPtr<TcptSendDataCommand> sendData =
        DecodeAs<TcptSendDataCommand>(factory_, received);
    ASSERT_NE(sendData.get(), nullptr);
    sendData->SetTcptVersion(2); // ignored: the header came from the wire
    EXPECT_EQ(sendData->GetTcptVersion(), 1);
    EXPECT_EQ(Save(*sendData), received);
}

// The two refusals differ in what they leave behind: five bytes change nothing and the field stays
// zero, while seven bytes throw but the first six are stored.
TEST(TcptMessageHeader, ReservedFieldMustBeSixBytes) {
    TcptMessageHeader header;
    EXPECT_THROW(header.SetReserved(Bytes(5, 1)), IDCP::CorruptedDataException);
    EXPECT_EQ(header.GetReserved(), Bytes(6, 0));
    EXPECT_THROW(header.SetReserved(Bytes{1, 2, 3, 4, 5, 6, 7}), IDCP::InconsistentDataException);
    EXPECT_EQ(header.GetReserved(), (Bytes{1, 2, 3, 4, 5, 6}));
}

// A refused type does not keep the earlier one: SEND_DATA is replaced by the invalid marker, so a
// caller that catches the exception cannot go on with a stale type.
TEST(TcptMessageHeader, InvalidTypeLeavesTheMarker) {
    TcptMessageHeader header;
    header.SetTcptCommandType(TCPT_COMMAND_TYPE_SEND_DATA);
    EXPECT_THROW(header.SetTcptCommandType(1285), IDCP::UnknownCommandException);
    EXPECT_EQ(header.GetTcptCommandType(), TCPT_COMMAND_TYPE_INVALID);
    EXPECT_THROW(header.SetTcptVersion(2), IDCP::NonSupportedProtocolException);
    EXPECT_EQ(header.GetTcptVersion(), 0);
}

// The length has to be set before the bytes, since the setter compares the two. Here 3 is
// announced and two bytes come, so the host name stays empty.
TEST(TcptMessageBody, LengthFieldAndBytesMustAgree) {
    TcptCommandMessageBody_Connect connect;
    connect.SetLength(3);
    EXPECT_THROW(connect.SetHostName(TextBytes("ab")), IDCP::InconsistentDataException);
    EXPECT_TRUE(connect.GetHostName().empty());
    TcptCommandMessageBody_Notify notify;
    notify.SetLength(1);
    EXPECT_THROW(notify.SetData({}), IDCP::InconsistentDataException);
    // Saving checks the pair again, so a body whose length was set without matching data cannot be
    // written.
    EXPECT_THROW(Save(notify), IDCP::InconsistentDataException);
    TcptCommandMessageBody_Disconnect disconnect;
    disconnect.SetId(5);
    EXPECT_THROW(disconnect.SetId(0), IDCP::ProhibitedTcptIdException);
    // The refused zero leaves the earlier identifier in place.
    EXPECT_EQ(disconnect.GetId(), 5u);
}

// The largest possible length is announced and three bytes come. The capacity check shows that
// memory follows the bytes received and not the announcement, while GetLength still reports the
// announced value.
TEST_F(TcptTest, SendDataWithAHostileLengthHoldsOnlyTheBytesThatCame) {
    const XpSharedPtr<TcptSendDataCommand> sendData = DecodeAs<TcptSendDataCommand>(
        factory_, Concat({TcptHeader(1283, 0xFFFFFFFF), Be32(1), Be32(0xFFFFFFFF), {1, 2, 3}}));
    ASSERT_NE(sendData.get(), nullptr);
    EXPECT_EQ(sendData->GetData(), (Bytes{1, 2, 3}));
    EXPECT_LE(sendData->GetData().capacity(), 3u);
    EXPECT_EQ(sendData->GetLength(), 0xFFFFFFFFu);
}

} // namespace
