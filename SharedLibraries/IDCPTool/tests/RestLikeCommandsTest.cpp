/*
 * Exercises the REST-like commands in both directions: requests built by the creator are saved and
 * compared byte for byte or decoded again, and camera messages are framed by hand and decoded
 * through the factory. The state shared by these steps is the creator's record of request
 * identifiers, because a response carries no hint of its kind beyond the identifier of the request
 * it answers. Most tests therefore start from a fixture with identifiers 1 and 2 pending. The
 * parameterised suites then pin how a message is classified, which values are kept or replaced,
 * and which descriptions are refused.
 */
#include "BinaryArchiverByte.h"
#include "IdcpCommandCreator.h"
#include "IdcpExceptions.h"
#include "RestLikeCommandCreator.h"
#include "support/IdcpCameraFrames.h"
#include "support/IdcpGoldenFrames.h"
#include "support/IdcpTestWire.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The trailing blank line ends the header block, so a test can append a body directly.
const std::string JSON_HEADER = "Content-type: application/json\r\n\r\n";
// The content type of a StartTask request, whose body is the task description itself instead of
// JSON.
const std::string XPD2_HEADER = "Content-type: application/x-qzn-dstartup2\r\n\r\n";

// Copies by explicit length, so the result does not depend on a terminator and a zero byte inside
// the text would show up in a comparison.
std::string Text(const XpStringT<char>& text) {
    return std::string(text.GetBuffer(), static_cast<std::size_t>(text.Length()));
}

// The text of a written REST-like message, after its six prefix bytes.
std::string WrittenText(RestLikeCommand& command) {
    // Needs a command whose Save succeeds: with fewer than six bytes written, begin() + 6 would
    // lie beyond the end.
    const Bytes bytes = Save(command);
    return std::string(bytes.begin() + 6, bytes.end());
}

// A factory whose REST-like creator has given out request 1 (StartTask) and request 2
// (CancelTask), both unanswered.
class RestLikeTest : public testing::Test {
protected:
    // Identifiers are handed out from 1 upwards, so the next request made in a test gets 3.
    // Adding, removing or swapping a call here shifts the identifiers that the tests and the
    // frames used with this fixture rely on.
    void SetUp() override {
        creator_->CreateStartTaskRequestCommand(TextBytes("task"));
        creator_->CreateCancelTaskRequestCommand("");
    }

    // Must stay declared before creator_, whose initialiser calls into it; members are initialised
    // in declaration order.
    IdcpCommandCreator factory_{CURRENT_IDCP_PROTOCOL_VERSION};
    XpSharedPtr<RestLikeCommandCreator> creator_ = factory_.GetRestLikeCommandCreator();
};

// Builds its own factory instead of using the fixture, since the golden frames hold the first two
// identifiers of a fresh creator. With the fixture these requests would get 3 and 4 and the bytes
// would differ.
TEST(RestLikeHostCommands, StartAndCancelRequestsAreTheGoldenFrames) {
    IdcpCommandCreator factory(CURRENT_IDCP_PROTOCOL_VERSION);
    const XpSharedPtr<RestLikeCommandCreator> creator = factory.GetRestLikeCommandCreator();
    const XpSharedPtr<RestLikeStartTaskRequestCommand> start =
        creator->CreateStartTaskRequestCommand(TextBytes("task"));
    const XpSharedPtr<RestLikeCancelTaskRequestCommand> cancel =
        creator->CreateCancelTaskRequestCommand("");
    EXPECT_EQ(Save(*start), GoldenFrames::REST_START_TASK_REQUEST);
    EXPECT_EQ(Save(*cancel), GoldenFrames::REST_CANCEL_TASK_REQUEST);
    // The command length leaves out the first two bytes of the frame but counts the rest of the
    // prefix and the text.
    EXPECT_EQ(start->GetCommandLength(), GoldenFrames::REST_START_TASK_REQUEST.size() - 2);
    EXPECT_EQ(std::string(start->GetCommandName()), "StartTask Request command");
    EXPECT_EQ(std::string(cancel->GetCommandName()), "CancelTask Request command");
    EXPECT_EQ(start->GetVersion(), 0x0100);
}

TEST_F(RestLikeTest, CancelRequestWithAMessageCarriesOnlyThatKey) {
    const XpSharedPtr<RestLikeCancelTaskRequestCommand> cancel =
        creator_->CreateCancelTaskRequestCommand("user cancelled");
    // The comparison is exact, so it also fixes the layout of the JSON writer: four spaces of
    // indent, a space after the colon and a line end after the closing brace.
    EXPECT_EQ(WrittenText(*cancel), "POST /task/cancel REST/1.0\r\n" + JSON_HEADER +
                                        "{\n    \"message\": \"user cancelled\"\n}\n");
}

TEST_F(RestLikeTest, HostRequestsDecodeToTheirValues) {
    // The description contains a blank line of its own, so the decoder has to end the header at
    // the first \r\n\r\n and leave the second one in the body. The last two bytes are one two-byte
    // UTF-8 character, which must come back unchanged.
    const Bytes description = TextBytes("XPD2\r\n\r\nline two \xC3\xA9");
    const XpSharedPtr<RestLikeStartTaskRequestCommand> start =
        DecodeAs<RestLikeStartTaskRequestCommand>(
            factory_, Save(*creator_->CreateStartTaskRequestCommand(description)));
    ASSERT_NE(start.get(), nullptr);
    EXPECT_EQ(start->GetRequestID(), 3);
    EXPECT_EQ(start->GetXPD2FormatText(), description);
    EXPECT_EQ(start->getMethod(), REST_LIKE_METHOD_POST);
    EXPECT_EQ(Text(start->getURI()), "/task/start");
    ASSERT_EQ(start->getHeader().size(), 1u);
    EXPECT_EQ(Text(start->getHeader()[0]), "Content-type: application/x-qzn-dstartup2");

    // Covers a cancel request both without and with a message; a missing message has to read back
    // as an empty text.
    for (const char* message : {"", "stop now"}) {
        const XpSharedPtr<RestLikeCancelTaskRequestCommand> cancel =
            DecodeAs<RestLikeCancelTaskRequestCommand>(
                factory_, Save(*creator_->CreateCancelTaskRequestCommand(message)));
        ASSERT_NE(cancel.get(), nullptr) << message;
        EXPECT_EQ(Text(cancel->GetMessage()), message);
    }
}

// Decodes, writes again and decodes the written bytes; a response's request is made
// unanswered again first, as it was before the first decode.
template <typename Command>
XpSharedPtr<Command> DecodeTwice(IdcpCommandCreator& factory, const Bytes& received) {
    // EXPECT and an early return are used because the ASSERT macros return void and cannot be used
    // in a function that returns a value.
    const XpSharedPtr<Command> first = DecodeAs<Command>(factory, received);
    EXPECT_NE(first.get(), nullptr);
    if (first.get() == nullptr)
        return first;
    const Bytes written = Save(*first);
    // Decoding a response settles its request, and a status line whose identifier has no pending
    // request is refused with CorruptedDataException, as identifier 9 shows in the classification
    // cases. Without this step the second decode of a response would fail that way. Notifications
    // skip both branches, as they answer no request.
    if (first->GetRestLikeCommandType() == REST_LIKE_COMMAND_TYPE_START_TASK_RESPONSE)
        factory.GetRestLikeCommandCreator()->setRequestIDCommandType(
            first->GetRequestID(), REST_LIKE_COMMAND_TYPE_START_TASK_REQUEST);
    if (first->GetRestLikeCommandType() == REST_LIKE_COMMAND_TYPE_CANCEL_TASK_RESPONSE)
        factory.GetRestLikeCommandCreator()->setRequestIDCommandType(
            first->GetRequestID(), REST_LIKE_COMMAND_TYPE_CANCEL_TASK_REQUEST);
    const XpSharedPtr<Command> second = DecodeAs<Command>(factory, written);
    EXPECT_NE(second.get(), nullptr);
    if (second.get() != nullptr) {
        EXPECT_EQ(second->GetRequestID(), first->GetRequestID());
        EXPECT_EQ(second->GetVersion(), first->GetVersion());
        EXPECT_EQ(second->GetCommandLength(), first->GetCommandLength());
    }
    // Prefers the second decode, so the caller's checks of single fields also prove that those
    // fields survived being written. The first is returned when the second failed, which has
    // already been recorded as a failure.
    return second.get() != nullptr ? second : first;
}

// The two frames carry identifiers 1 and 2, which the fixture has pending as StartTask and
// CancelTask; that is what selects the response type. The status code comes from the status line
// and the result code from the JSON body, so the two are checked separately.
TEST_F(RestLikeTest, CameraResponsesRoundTrip) {
    const XpSharedPtr<RestLikeStartTaskResponseCommand> start =
        DecodeTwice<RestLikeStartTaskResponseCommand>(factory_,
                                                      GoldenFrames::REST_START_TASK_RESPONSE);
    ASSERT_NE(start.get(), nullptr);
    EXPECT_EQ(start->GetRequestID(), 1);
    EXPECT_EQ(start->GetStatusCodeRaw(), 200);
    EXPECT_EQ(start->GetStatusCodeType(), REST_LIKE_STATUS_CODE_TYPE_SUCCESS);
    EXPECT_EQ(Text(start->GetReasonPhrase()), "OK");
    EXPECT_EQ(start->GetResultCode(), REST_LIKE_RESULT_CODE_ACCEPTED);
    EXPECT_EQ(std::string(start->GetCommandName()), "StartTask Response command");

    const XpSharedPtr<RestLikeCancelTaskResponseCommand> cancel =
        DecodeTwice<RestLikeCancelTaskResponseCommand>(factory_,
                                                       CameraFrames::REST_CANCEL_TASK_RESPONSE);
    ASSERT_NE(cancel.get(), nullptr);
    EXPECT_EQ(cancel->GetRequestID(), 2);
    EXPECT_EQ(cancel->GetResultCode(), REST_LIKE_RESULT_CODE_ACCEPTED);
    EXPECT_EQ(std::string(cancel->GetCommandName()), "CancelTask Response command");
}

// Notifications are recognised by their URI and need no pending request, so the identifiers set up
// by the fixture play no part here.
TEST_F(RestLikeTest, CameraNotificationsRoundTrip) {
    const XpSharedPtr<RestLikeProgressNotificationCommand> progress =
        DecodeTwice<RestLikeProgressNotificationCommand>(factory_,
                                                         GoldenFrames::REST_PROGRESS_NOTIFICATION);
    ASSERT_NE(progress.get(), nullptr);
    EXPECT_EQ(Text(progress->GetName()), "photo");
    EXPECT_EQ(progress->GetStatus(), REST_LIKE_PROGRESS_STATUS_DOWNLOADING);
    EXPECT_EQ(Text(progress->GetStatusText()), "");
    EXPECT_EQ(progress->GetPercent(), 50);
    EXPECT_EQ(progress->GetTotalSize(), 1024);
    EXPECT_EQ(progress->GetEstimatedTime(), -1);

    const XpSharedPtr<RestLikeCompleteNotificationCommand> complete =
        DecodeTwice<RestLikeCompleteNotificationCommand>(factory_,
                                                         CameraFrames::REST_COMPLETE_NOTIFICATION);
    ASSERT_NE(complete.get(), nullptr);
    EXPECT_EQ(complete->GetResultCode(), REST_LIKE_COMPLETE_RESULT_CODE_FINISHED);
    EXPECT_EQ(Text(complete->GetDescription()), "done");
    EXPECT_EQ(std::string(complete->GetCommandName()), "Complete Notification command");
}

// The numbers arrive bare and leave in quotes, and the two keys missing from the input, name and
// status text, are written as empty strings. A size of 5000000000 does not fit in 32 bits, so it
// also shows that the size is neither cut on reading nor on writing.
TEST_F(RestLikeTest, EveryWrittenValueIsAJsonString) {
    const XpSharedPtr<RestLikeProgressNotificationCommand> progress =
        DecodeAs<RestLikeProgressNotificationCommand>(
            factory_, RestLikeFrame(0, "POST /task/progress REST/1.0\r\n" + JSON_HEADER +
                                           "{\"status\":1,\"percent\":7,\"total size\":"
                                           "5000000000,\"estimated time\":12}"));
    ASSERT_NE(progress.get(), nullptr);
    EXPECT_EQ(WrittenText(*progress),
              "POST /task/progress REST/1.0\r\n" + JSON_HEADER +
                  "{\n    \"name\": \"\",\n    \"status\": \"1\",\n    \"status text\": \"\",\n"
                  "    \"percent\": \"7\",\n    \"total size\": \"5000000000\",\n"
                  "    \"estimated time\": \"12\"\n}\n");
}

// A received message and what it becomes: the command's name or the exception's class.
struct ClassificationCase {
    // Becomes the suffix of the test name, so it must be unique within the suite and made of
    // letters, digits and underscores.
    const char* name;
    std::uint16_t requestID;
    std::string text;
    const char* outcome;
};

// GoogleTest finds this overload through the parameter's namespace, so it has to stay in the same
// one as the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ClassificationCase& classification, std::ostream* stream) {
    *stream << classification.name;
}

// Joins the fixture with the parameter. Each case gets a fresh object and its own SetUp, so a
// response that settles request 1 in one case leaves it pending for the next.
class RestLikeClassification : public RestLikeTest,
                               public testing::WithParamInterface<ClassificationCase> {};

// One string covers both results: the exception's name when decoding throws, otherwise the
// command's name. After a throw command is still null, so the name from ExceptionName stands.
TEST_P(RestLikeClassification, PicksTheCommandByIdentifierMethodAndUri) {
    XpSharedPtr<IIdcpCommand> command;
    std::string outcome = ExceptionName(
        [&] { command = Decode(factory_, RestLikeFrame(GetParam().requestID, GetParam().text)); });
    if (command.get() != nullptr)
        outcome = std::string(command->GetCommandName());
    EXPECT_EQ(outcome, GetParam().outcome);
}

// Depends on JSON_HEADER being initialised already, which holds because it is defined earlier in
// the same file.
const std::string STATUS_200 = "REST/1.0 200 OK\r\n" + JSON_HEADER + "{\"resultCode\":\"0\"}";

// Classification comes before validation. With identifier 0, GET /task/progress is still picked as
// a progress notification and only then refused for its method, giving CorruptedDataException and
// not UnknownUriException. With identifier 1 a GET line is taken for a response, so its first word
// stands where the version is expected and the result is NonSupportedProtocolException. Methods
// and URIs match in either case, and a POST is a request even if its identifier is pending.
INSTANTIATE_TEST_SUITE_P(
    RestLike, RestLikeClassification,
    testing::Values(
        // Identifier 0: a notification, chosen by its URI alone.
        ClassificationCase{"Id0Progress", 0,
                           "POST /task/progress REST/1.0\r\n" + JSON_HEADER + "{}",
                           "Progress Notification command"},
        ClassificationCase{"Id0ProgressInCapitals", 0,
                           "POST /TASK/PROGRESS REST/1.0\r\n" + JSON_HEADER + "{}",
                           "Progress Notification command"},
        ClassificationCase{"Id0Complete", 0,
                           "POST /task/complete REST/1.0\r\n" + JSON_HEADER + "{}",
                           "Complete Notification command"},
        ClassificationCase{"Id0StartUri", 0, "POST /task/start REST/1.0\r\n" + XPD2_HEADER + "x",
                           "UnknownUriException"},
        ClassificationCase{"Id0CancelUri", 0, "POST /task/cancel REST/1.0\r\n" + JSON_HEADER,
                           "UnknownUriException"},
        ClassificationCase{"Id0StatusLine", 0, STATUS_200, "UnknownUriException"},
        ClassificationCase{"Id0ProgressWithGet", 0,
                           "GET /task/progress REST/1.0\r\n" + JSON_HEADER + "{}",
                           "CorruptedDataException"},
        ClassificationCase{"Id0ProgressVersion2", 0,
                           "POST /task/progress REST/2.0\r\n" + JSON_HEADER + "{}",
                           "NonSupportedProtocolException"},
        ClassificationCase{"Id0ProgressWithoutVersion", 0,
                           "POST /task/progress\r\n" + JSON_HEADER + "{}", "out_of_range"},
        ClassificationCase{"Id0ProgressNotJson", 0,
                           "POST /task/progress REST/1.0\r\n" + JSON_HEADER + "{",
                           "CorruptedDataException"},
        // Another identifier with POST: a request from the camera, by its URI.
        ClassificationCase{"PostStartWithPendingId", 1,
                           "POST /task/start REST/1.0\r\n" + XPD2_HEADER + "task",
                           "StartTask Request command"},
        ClassificationCase{"PostCancelInLowerCase", 1,
                           "post /task/cancel REST/1.0\r\n" + JSON_HEADER,
                           "CancelTask Request command"},
        ClassificationCase{"PostStartWithUnknownId", 9,
                           "POST /TASK/START REST/1.0\r\n" + XPD2_HEADER + "task",
                           "StartTask Request command"},
        ClassificationCase{"PostStartWithoutDescription", 9,
                           "POST /task/start REST/1.0\r\n" + XPD2_HEADER, "out_of_range"},
        ClassificationCase{"PostProgressWithAnId", 1,
                           "POST /task/progress REST/1.0\r\n" + JSON_HEADER + "{}",
                           "UnknownUriException"},
        ClassificationCase{"PostOtherUri", 9, "POST /task/other REST/1.0\r\n" + JSON_HEADER,
                           "UnknownUriException"},
        // Anything else: a response, read as the request its identifier belongs to.
        ClassificationCase{"StatusLineForPendingStart", 1, STATUS_200,
                           "StartTask Response command"},
        ClassificationCase{"StatusLineForPendingCancel", 2, STATUS_200,
                           "CancelTask Response command"},
        ClassificationCase{"StatusLineForUnknownId", 9, STATUS_200, "CorruptedDataException"},
        ClassificationCase{"GetForPendingStart", 1, "GET /task/start REST/1.0\r\n" + JSON_HEADER,
                           "NonSupportedProtocolException"},
        ClassificationCase{"StatusCodeOfLetters", 1, "REST/1.0 abc OK\r\n" + JSON_HEADER + "{}",
                           "CorruptedDataException"},
        ClassificationCase{"StatusLineVersion2", 1, "REST/2.0 200 OK\r\n" + JSON_HEADER + "{}",
                           "NonSupportedProtocolException"},
        ClassificationCase{"StatusLineWithoutReason", 1, "REST/1.0 200\r\n" + JSON_HEADER + "{}",
                           "out_of_range"},
        ClassificationCase{"ResponseNotJson", 1, "REST/1.0 200 OK\r\n" + JSON_HEADER + "oops",
                           "CorruptedDataException"},
        // The text itself.
        ClassificationCase{"OneTokenOnly", 0, "POST\r\n" + JSON_HEADER, "out_of_range"},
        ClassificationCase{"NoLineEnd", 0, "POST /task/progress REST/1.0",
                           "CorruptedDataException"},
        ClassificationCase{"NoHeaderLine", 0, "POST /task/progress REST/1.0\r\n\r\n{}",
                           "CorruptedDataException"},
        ClassificationCase{"EmptyText", 0, "", "CorruptedDataException"}),
    [](const testing::TestParamInfo<ClassificationCase>& info) { return info.param.name; });

// A camera thread may have as little as half a megabyte of stack, which a reader that
// followed every bracket of a 64 KiB text would run through.
TEST_F(RestLikeTest, JsonBodyNestedBeyondAFlatObjectIsRefusedOnASmallStack) {
    // Identifier 0 sends the first two bodies to the notifications, identifier 9 with POST makes
    // the third a cancel request, and identifier 1 makes the last a response to the pending
    // StartTask, so each kind of JSON body is tried.
    const std::string progress = "POST /task/progress REST/1.0\r\n" + JSON_HEADER;
    const std::string complete = "POST /task/complete REST/1.0\r\n" + JSON_HEADER;
    const std::string cancel = "POST /task/cancel REST/1.0\r\n" + JSON_HEADER;
    // With the 64 bytes of request line and header for progress, the text comes to 65064 bytes,
    // which still fits in a frame. The refusal is therefore due to the nesting and not to the
    // length.
    const std::string brackets(65000, '[');
    // The last two cases guard against a check that is too strict. Brackets inside a string are no
    // nesting, and the escaped quote before them must not be taken for the end of that string. The
    // auxData body opens seven levels, one object, four arrays, an object and an array, and is
    // still accepted.
    const struct {
        const char* name;
        Bytes frame;
        const char* outcome;
    } cases[] = {
        {"progress", RestLikeFrame(0, progress + brackets), "CorruptedDataException"},
        {"complete", RestLikeFrame(0, complete + brackets), "CorruptedDataException"},
        {"cancel request", RestLikeFrame(9, cancel + brackets), "CorruptedDataException"},
        {"response", RestLikeFrame(1, "REST/1.0 200 OK\r\n" + JSON_HEADER + brackets),
         "CorruptedDataException"},
        {"brackets inside a text after an escaped quote",
         RestLikeFrame(0, progress + "{\"name\":\"\\\"" + std::string(1000, '[') + "\"}"), "none"},
        {"nested a little", RestLikeFrame(0, complete + "{\"auxData\":[[[[{\"a\":[1]}]]]]}"),
         "none"},
    };
    // The stack size has to be set before the thread is created. A reader that recursed too deeply
    // would bring down the whole test process here, not just fail an expectation.
    boost::thread::attributes smallStack;
    smallStack.set_stack_size(512 * 1024);
    for (const auto& c : cases) {
        // Written by the decoder thread and read only after join(), so the two threads never touch
        // it at the same time.
        std::string outcome;
        boost::thread decoder(smallStack, [&] { outcome = DecodeOutcome(factory_, c.frame); });
        decoder.join();
        EXPECT_EQ(outcome, c.outcome) << c.name;
    }
}

TEST_F(RestLikeTest, PrefixAndTextCutShortEndInTheByteReader) {
    // Ends in the middle of the request identifier.
    EXPECT_EQ(DecodeOutcome(factory_, {0x00, 0x02, 0x00}), "out_of_range");
    // A complete prefix that announces 16 bytes of text, with none following.
    EXPECT_EQ(DecodeOutcome(factory_, {0x00, 0x02, 0x00, 0x00, 0x00, 0x10}), "out_of_range");
    // Fewer text bytes than announced: the text is what arrived.
    Bytes shortened = CameraFrames::REST_COMPLETE_NOTIFICATION;
    // Index 5 is the low byte of the announced text length, so the frame now claims 40 bytes more
    // than it holds. Unlike the case above, some text is present, and the message still decodes.
    shortened[5] = static_cast<unsigned char>(shortened[5] + 40);
    EXPECT_EQ(DecodeOutcome(factory_, shortened), "none");
}

// The header never decides whether a notification is accepted: each of the three messages decodes.
// What changes is the stored header, which stays empty when there is a second line or another
// content type, while a single expected line is kept even if its letter case differs.
TEST_F(RestLikeTest, HeaderLinesAreKeptOnlyWhenTheyAreTheOneExpectedLine) {
    const XpSharedPtr<RestLikeProgressNotificationCommand> twoLines =
        DecodeAs<RestLikeProgressNotificationCommand>(
            factory_, RestLikeFrame(0, "POST /task/progress REST/1.0\r\nContent-type: "
                                       "application/json\r\nX-Extra: 1\r\n\r\n{}"));
    ASSERT_NE(twoLines.get(), nullptr);
    EXPECT_TRUE(twoLines->getHeader().empty());

    const XpSharedPtr<RestLikeProgressNotificationCommand> lowerCase =
        DecodeAs<RestLikeProgressNotificationCommand>(
            factory_, RestLikeFrame(0, "POST /task/progress REST/1.0\r\ncontent-type: "
                                       "APPLICATION/JSON\r\n\r\n{}"));
    ASSERT_NE(lowerCase.get(), nullptr);
    ASSERT_EQ(lowerCase->getHeader().size(), 1u);

    const XpSharedPtr<RestLikeProgressNotificationCommand> otherType =
        DecodeAs<RestLikeProgressNotificationCommand>(
            factory_, RestLikeFrame(0, "POST /task/progress REST/1.0\r\n" + XPD2_HEADER + "{}"));
    ASSERT_NE(otherType.get(), nullptr);
    EXPECT_TRUE(otherType->getHeader().empty());
}

// Loads the command directly from a parser, because a decode that throws would leave no object to
// inspect. The throw must not leave the refused GET behind as if it were a valid method.
TEST(RestLikeRequestOrNotification, RefusedMethodIsKeptAsTheMarker) {
    RestLikeMessageParser parser;
    ASSERT_TRUE(parser.Parse(TextBytes("GET /task/progress REST/1.0\r\n" + JSON_HEADER + "{}")));
    // The braces matter: with parentheses this line would declare a function instead of an object.
    RestLikeProgressNotificationCommand progress{RestLikeCommonMessage()};
    EXPECT_THROW(progress.Load(parser), IDCP::CorruptedDataException);
    EXPECT_EQ(progress.getMethod(), REST_LIKE_METHOD_INVALID);
}

// The figure of a command that a value case reads back.
enum class Figure {
    // The first four figures are read from a progress notification, which FrameCarrying serves
    // through its default branch. A new figure of another message needs its own branch there as
    // well as in FigureOf.
    ProgressStatus,
    Percent,
    TotalSize,
    EstimatedTime,
    CompleteResult,
    StartResponseResult,
    CancelResponseResult,
};

// One value read from a body and what the command keeps of it.
struct ValueCase {
    // Also the suffix of the test name, so it must be unique and free of spaces and punctuation.
    const char* name;
    Figure figure;
    std::string json;
    // Wide enough for a total size beyond 32 bits; the smaller figures and the enum values convert
    // to it without loss.
    long long kept;
};

void PrintTo(const ValueCase& value, std::ostream* stream) {
    *stream << value.name;
}

// The message of the camera whose body carries the figure: a notification, or the answer
// to request 1 (StartTask) or 2 (CancelTask).
Bytes FrameCarrying(Figure figure, const std::string& json) {
    // The identifiers of the two responses must match the order of the calls in the fixture's
    // SetUp; swapped, the frame would decode as the other response and FigureOf would throw.
    switch (figure) {
    case Figure::CompleteResult:
        return RestLikeFrame(0, "POST /task/complete REST/1.0\r\n" + JSON_HEADER + json);
    case Figure::StartResponseResult:
        return RestLikeFrame(1, "REST/1.0 200 OK\r\n" + JSON_HEADER + json);
    case Figure::CancelResponseResult:
        return RestLikeFrame(2, "REST/1.0 200 OK\r\n" + JSON_HEADER + json);
    default:
        return RestLikeFrame(0, "POST /task/progress REST/1.0\r\n" + JSON_HEADER + json);
    }
}

// Throws std::bad_cast when the command is not the one that carries the figure.
long long FigureOf(const IIdcpCommand& command, Figure figure) {
    switch (figure) {
    case Figure::ProgressStatus:
        return dynamic_cast<const RestLikeProgressNotificationCommand&>(command).GetStatus();
    case Figure::Percent:
        return dynamic_cast<const RestLikeProgressNotificationCommand&>(command).GetPercent();
    case Figure::TotalSize:
        return dynamic_cast<const RestLikeProgressNotificationCommand&>(command).GetTotalSize();
    case Figure::EstimatedTime:
        return dynamic_cast<const RestLikeProgressNotificationCommand&>(command).GetEstimatedTime();
    case Figure::CompleteResult:
        return dynamic_cast<const RestLikeCompleteNotificationCommand&>(command).GetResultCode();
    case Figure::StartResponseResult:
        return dynamic_cast<const RestLikeStartTaskResponseCommand&>(command).GetResultCode();
    case Figure::CancelResponseResult:
        return dynamic_cast<const RestLikeCancelTaskResponseCommand&>(command).GetResultCode();
    }
    // Reached only for a value outside the enum, as each enumerator returns above.
    return 0;
}

class RestLikeValues : public RestLikeTest, public testing::WithParamInterface<ValueCase> {};

// A value outside its set does not make the message fail: decoding succeeds and the getter returns
// the replacement for that figure.
TEST_P(RestLikeValues, OutsideTheirSetBecomeTheReplacement) {
    const ValueCase& value = GetParam();
    const XpSharedPtr<IIdcpCommand> command =
        Decode(factory_, FrameCarrying(value.figure, value.json));
    EXPECT_EQ(FigureOf(*command, value.figure), value.kept);
}

// Held as long long to match ValueCase::kept, with which it is compared.
constexpr long long INVALID = REST_LIKE_VALUE_INVALID;
constexpr RestLikeCommandType PROGRESS = REST_LIKE_COMMAND_TYPE_PROGRESS_NOTIFICATION;
constexpr RestLikeCommandType COMPLETE = REST_LIKE_COMMAND_TYPE_COMPLETE_NOTIFICATION;
constexpr RestLikeCommandType START_RESPONSE = REST_LIKE_COMMAND_TYPE_START_TASK_RESPONSE;
constexpr Figure STATUS = Figure::ProgressStatus;
constexpr Figure PERCENT = Figure::Percent;
constexpr Figure TOTAL_SIZE = Figure::TotalSize;
constexpr Figure ESTIMATED_TIME = Figure::EstimatedTime;
constexpr Figure COMPLETE_RESULT = Figure::CompleteResult;
constexpr Figure START_RESULT = Figure::StartResponseResult;
constexpr Figure CANCEL_RESULT = Figure::CancelResponseResult;

// The replacement depends on the figure: INVALID for status and result codes, 0 for percent and
// total size, -1 for the estimated time. So a percent of 150 reads as 0, not as 100, and an
// estimated time of -5 reads as -1. Result codes have a set for each command: 300 is kept in a
// StartTask response but becomes INVALID in a CancelTask response. Values are read alike whether
// quoted or bare.
INSTANTIATE_TEST_SUITE_P(
    RestLike, RestLikeValues,
    testing::Values(
        ValueCase{"StatusAbsent", STATUS, "{}", INVALID},
        ValueCase{"Status0", STATUS, "{\"status\":\"0\"}", 0},
        ValueCase{"Status2AsNumber", STATUS, "{\"status\":2}", 2},
        ValueCase{"Status3", STATUS, "{\"status\":\"3\"}", INVALID},
        ValueCase{"StatusMinus1", STATUS, "{\"status\":\"-1\"}", INVALID},
        ValueCase{"StatusOfLetters", STATUS, "{\"status\":\"one\"}", INVALID},
        ValueCase{"Percent50", PERCENT, "{\"percent\":\"50\"}", 50},
        ValueCase{"Percent100", PERCENT, "{\"percent\":100}", 100},
        ValueCase{"Percent150", PERCENT, "{\"percent\":\"150\"}", 0},
        ValueCase{"PercentMinus3", PERCENT, "{\"percent\":\"-3\"}", 0},
        ValueCase{"PercentFraction", PERCENT, "{\"percent\":\"5.5\"}", 0},
        ValueCase{"TotalSizeAbove32Bits", TOTAL_SIZE, "{\"total size\":\"5000000000\"}",
                  5000000000LL},
        ValueCase{"TotalSizeMinus1", TOTAL_SIZE, "{\"total size\":\"-1\"}", 0},
        ValueCase{"EstimatedTimeMinus1", ESTIMATED_TIME, "{\"estimated time\":\"-1\"}", -1},
        ValueCase{"EstimatedTimeMinus2", ESTIMATED_TIME, "{\"estimated time\":\"-2\"}", -1},
        ValueCase{"EstimatedTimeMinus5", ESTIMATED_TIME, "{\"estimated time\":-5}", -1},
        ValueCase{"EstimatedTime30", ESTIMATED_TIME, "{\"estimated time\":\"30\"}", 30},
        ValueCase{"CompleteAbsent", COMPLETE_RESULT, "{}", INVALID},
        ValueCase{"Complete0", COMPLETE_RESULT, "{\"resultCode\":\"0\"}", 0},
        ValueCase{"Complete100", COMPLETE_RESULT, "{\"resultCode\":\"100\"}", 100},
        ValueCase{"Complete204", COMPLETE_RESULT, "{\"resultCode\":\"204\"}", 204},
        ValueCase{"Complete205", COMPLETE_RESULT, "{\"resultCode\":\"205\"}", INVALID},
        ValueCase{"Complete400", COMPLETE_RESULT, "{\"resultCode\":\"400\"}", 400},
        ValueCase{"Complete506", COMPLETE_RESULT, "{\"resultCode\":506}", 506},
        ValueCase{"Complete507", COMPLETE_RESULT, "{\"resultCode\":\"507\"}", INVALID},
        ValueCase{"Complete800", COMPLETE_RESULT, "{\"resultCode\":\"800\"}", 800},
        ValueCase{"CompleteMinus1", COMPLETE_RESULT, "{\"resultCode\":\"-1\"}", INVALID},
        ValueCase{"StartResponse10", START_RESULT, "{\"resultCode\":\"10\"}", 10},
        ValueCase{"StartResponse300", START_RESULT, "{\"resultCode\":\"300\"}", 300},
        ValueCase{"StartResponse1", START_RESULT, "{\"resultCode\":\"1\"}", INVALID},
        ValueCase{"StartResponseAbsent", START_RESULT, "{}", INVALID},
        ValueCase{"CancelResponse100", CANCEL_RESULT, "{\"resultCode\":\"100\"}", 100},
        ValueCase{"CancelResponse300", CANCEL_RESULT, "{\"resultCode\":\"300\"}", INVALID}),
    [](const testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

struct StatusLineCase {
    const char* name;
    const char* statusLine;
    // What GetStatusCodeRaw returns, which is 0 when the code on the line falls in no accepted
    // class.
    int statusCode;
    RestLikeStatusCodeType statusCodeType;
};

void PrintTo(const StatusLineCase& statusLine, std::ostream* stream) {
    *stream << statusLine.name;
}

class RestLikeStatusLines : public RestLikeTest,
                            public testing::WithParamInterface<StatusLineCase> {};

// Identifier 1 is the pending StartTask, so the frame decodes as that response; the empty JSON
// object keeps the body out of the result.
TEST_P(RestLikeStatusLines, GiveTheStatusCodeAndItsClass) {
    const XpSharedPtr<RestLikeStartTaskResponseCommand> response =
        DecodeAs<RestLikeStartTaskResponseCommand>(
            factory_,
            RestLikeFrame(1, std::string(GetParam().statusLine) + "\r\n" + JSON_HEADER + "{}"));
    ASSERT_NE(response.get(), nullptr);
    EXPECT_EQ(response->GetStatusCodeRaw(), GetParam().statusCode);
    EXPECT_EQ(response->GetStatusCodeType(), GetParam().statusCodeType);
}

// Codes of the 2xx, 4xx and 5xx classes are kept, and others such as 302, 600 or -200 give 0 and
// the invalid type without an exception. This differs from a code that is no number, which the
// classification cases show being refused. The 503 line also shows that a minor version other than
// 0 is accepted.
INSTANTIATE_TEST_SUITE_P(
    RestLike, RestLikeStatusLines,
    testing::Values(
        StatusLineCase{"Ok", "REST/1.0 200 OK", 200, REST_LIKE_STATUS_CODE_TYPE_SUCCESS},
        StatusLineCase{"Top2xx", "REST/1.0 299 Fine", 299, REST_LIKE_STATUS_CODE_TYPE_SUCCESS},
        StatusLineCase{"Found", "REST/1.0 302 Found", 0, REST_LIKE_STATUS_CODE_TYPE_INVALID},
        StatusLineCase{"NotFound", "REST/1.0 404 Not Found", 404,
                       REST_LIKE_STATUS_CODE_TYPE_CLIENT_ERROR},
        StatusLineCase{"Unavailable", "REST/1.5 503 Unavailable", 503,
                       REST_LIKE_STATUS_CODE_TYPE_SERVER_ERROR},
        StatusLineCase{"Beyond5xx", "REST/1.0 600 Odd", 0, REST_LIKE_STATUS_CODE_TYPE_INVALID},
        StatusLineCase{"Negative", "REST/1.0 -200 Odd", 0, REST_LIKE_STATUS_CODE_TYPE_INVALID}),
    [](const testing::TestParamInfo<StatusLineCase>& info) { return info.param.name; });

// The status line is split at spaces and the third part is taken as the phrase, so "Not Found"
// shrinks to "Not" and stays shortened when the response is written again.
TEST_F(RestLikeTest, ReasonPhraseKeepsItsFirstWord) {
    const XpSharedPtr<RestLikeCancelTaskResponseCommand> response =
        DecodeAs<RestLikeCancelTaskResponseCommand>(
            factory_, RestLikeFrame(2, "REST/1.0 404 Not Found\r\n" + JSON_HEADER +
                                           "{\"message\":\"no task\"}"));
    ASSERT_NE(response.get(), nullptr);
    EXPECT_EQ(Text(response->GetReasonPhrase()), "Not");
    EXPECT_EQ(Text(response->GetMessage()), "no task");
    // The body had no resultCode, yet the key is written, holding 2147483647, the largest signed
    // 32-bit number. Writing a decoded response therefore need not reproduce the bytes received.
    EXPECT_EQ(WrittenText(*response),
              "REST/1.0 404 Not\r\n" + JSON_HEADER +
                  "{\n    \"resultCode\": \"2147483647\",\n    \"message\": \"no task\"\n}\n");
}

// Create makes an empty command for a decoder to fill and takes no identifier from the counter,
// hence 0 even though 1 and 2 are already given out. Result code and status start as invalid, so a
// field that is never loaded cannot pass for a real value.
TEST_F(RestLikeTest, CreatorMakesEachTypeWithItsStartingValues) {
    const XpSharedPtr<RestLikeCommand> response = creator_->Create(START_RESPONSE);
    EXPECT_EQ(response->GetRequestID(), 0);
    EXPECT_EQ(XpSharedPtr<RestLikeResponseCommand>(response, XpSharedPtrDetail::tagDynamicCast())
                  ->GetResultCodeRaw(),
              INVALID);
    const XpSharedPtr<RestLikeCommand> progress = creator_->Create(PROGRESS);
    EXPECT_EQ(progress->GetRequestID(), 0);
    EXPECT_EQ(progress->GetVersion(), 0x0100);
    EXPECT_EQ(XpSharedPtr<RestLikeProgressNotificationCommand>(progress,
                                                               XpSharedPtrDetail::tagDynamicCast())
                  ->GetStatus(),
              REST_LIKE_PROGRESS_STATUS_INVALID);
    // 6 matches no command type the creator can make.
    EXPECT_THROW(creator_->Create(static_cast<RestLikeCommandType>(6)),
                 IDCP::UnknownCommandException);
}

// The high byte of the version is the major number and the low byte the minor one. A creator of
// major version 2 can be constructed, but each of its three creating methods throws; 0x0105
// differs in the minor number only, so it works and passes its version on to the command.
TEST(RestLikeCommandCreator, OfAnotherMajorVersionMakesNoCommand) {
    // Declared before both creators, so it is destroyed after them.
    XpCriticalSection lock;
    RestLikeCommandCreator creator(0x0200, lock);
    EXPECT_THROW(creator.Create(COMPLETE), IDCP::NonSupportedProtocolException);
    EXPECT_THROW(creator.CreateStartTaskRequestCommand(TextBytes("task")),
                 IDCP::NonSupportedProtocolException);
    EXPECT_THROW(creator.CreateCancelTaskRequestCommand(""), IDCP::NonSupportedProtocolException);
    RestLikeCommandCreator minor(0x0105, lock);
    EXPECT_EQ(minor.Create(PROGRESS)->GetVersion(), 0x0105);
}

struct DescriptionCase {
    const char* name;
    Bytes description;
    // The full text of the exception, compared exactly, so it also tells an empty description from
    // one that cannot be read.
    const char* reason;
};

void PrintTo(const DescriptionCase& description, std::ostream* stream) {
    *stream << description.name;
}

class TaskDescriptions : public RestLikeTest,
                         public testing::WithParamInterface<DescriptionCase> {};

// A try block is used instead of EXPECT_THROW because the message is checked too. FAIL ends the
// test at once when nothing is thrown. The fixture took 1 and 2, the refused request used up 3,
// and so the cancel request after it gets 4; a refusal leaves a gap in the numbering.
TEST_P(TaskDescriptions, ThatTheTextCannotCarryAreRefused) {
    try {
        creator_->CreateStartTaskRequestCommand(GetParam().description);
        FAIL() << "the description was accepted";
    } catch (const IDCP::CorruptedDataException& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().reason);
    }
    // The refused request still took its identifier.
    EXPECT_EQ(creator_->CreateCancelTaskRequestCommand("")->GetRequestID(), 4);
}

// 0xFF occurs nowhere in UTF-8, and 0xC3 opens a two-byte character whose second byte is missing
// here. A zero byte is valid UTF-8 but is refused all the same, with the same message.
INSTANTIATE_TEST_SUITE_P(
    RestLike, TaskDescriptions,
    testing::Values(
        DescriptionCase{"Empty", {}, "Insufficient field is detected. (XPD2 format text)"},
        DescriptionCase{
            "NotUtf8", {'a', 0xFF, 'b'}, "Non-interpretable field is detected. (XPD2 format text)"},
        DescriptionCase{"CutUtf8Sequence",
                        {'a', 0xC3},
                        "Non-interpretable field is detected. (XPD2 format text)"},
        DescriptionCase{"ZeroByteInside",
                        {'a', 0x00, 'b'},
                        "Non-interpretable field is detected. (XPD2 format text)"}),
    [](const testing::TestParamInfo<DescriptionCase>& info) { return info.param.name; });

// The creator accepts 70000 bytes, since they are readable text; the limit applies only when the
// command is saved. The length has to be checked before the first byte goes out, or the output
// would be left with a prefix and no complete message behind it.
TEST_F(RestLikeTest, TextTooLongToFrameWritesNothing) {
    const XpSharedPtr<RestLikeStartTaskRequestCommand> start =
        creator_->CreateStartTaskRequestCommand(Bytes(70000, 'x'));
    Bytes written;
    EXPECT_THROW(
        {
            BinaryArchiveSerializerByte writer(written);
            start->Save(writer);
        },
        IDCP::InconsistentDataException);
    EXPECT_TRUE(written.empty());
}

} // namespace
