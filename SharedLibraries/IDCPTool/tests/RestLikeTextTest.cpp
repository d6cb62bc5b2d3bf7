/*
 * Exercises the text layer of the REST-like protocol without going through a command creator:
 * version texts, the message parser, the text generator, the vocabulary and the binary prefix. A
 * message text is a first line, header lines, an empty line and a body; the generator writes these
 * parts and the parser splits them again. In a whole frame a two-byte protocol type comes first,
 * then the four-byte prefix with request identifier and text length, then the text. The tables
 * give each case a name, which becomes part of the test name.
 */
#include "BinaryArchiverByte.h"
#include "IdcpExceptions.h"
#include "RESTLikeProtocol/RestLikeMessageText.h"
#include "RestLikeCommonMessage.h"
#include "RestLikeMessageParser.h"
#include "RestLikeVersion.h"
#include "RestLikeVocabulary.h"
#include "support/IdcpGoldenFrames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies by the stored length rather than up to a terminator, and gives the assertions a
// std::string they can compare and print.
std::string Plain(const XpStringT<char>& text) {
    return std::string(text.GetBuffer(), static_cast<std::size_t>(text.Length()));
}

std::vector<std::string> Plain(const std::vector<XpStringT<char>>& texts) {
    std::vector<std::string> plain;
    for (const XpStringT<char>& text : texts)
        plain.push_back(Plain(text));
    return plain;
}

// A text and the number it has to give. The number holds the major version in its high byte and
// the minor in its low byte; 0 stands for a text that is refused.
struct VersionTextCase {
    const char* name;
    const char* text;
    std::uint16_t number;
};

class VersionTexts : public testing::TestWithParam<VersionTextCase> {};

TEST_P(VersionTexts, ReadAsANumber) {
    EXPECT_EQ(RestLikeVersion::GetNumberForString(GetParam().text), GetParam().number);
}

// The prefix is judged by its length of five characters alone, so "abcde1.0" passes while "1.0"
// does not. Blanks before the number and text after it are tolerated, but a major version of zero
// gives 0 like a malformed text. The major is shifted left by eight bits and then cut to 16:
// 2147483647 is 0x7FFFFFFF, which becomes 0xFFFFFF00 and leaves 0xFF00. A major that does not fit
// an int is refused instead.
INSTANTIATE_TEST_SUITE_P(
    RestLikeVersion, VersionTexts,
    testing::Values(VersionTextCase{"Current", "REST/1.0", 0x0100},
                    VersionTextCase{"PrefixInLowerCase", "rest/1.0", 0x0100},
                    VersionTextCase{"AnyFiveCharactersAsThePrefix", "abcde1.0", 0x0100},
                    VersionTextCase{"OtherMajorAndMinor", "REST/2.3", 0x0203},
                    VersionTextCase{"BlankBeforeTheNumber", "REST/ 1.5", 0x0105},
                    VersionTextCase{"TextAfterTheNumber", "REST/1.0 trailing", 0x0100},
                    VersionTextCase{"MajorZero", "REST/0.9", 0},
                    VersionTextCase{"DashForTheFullStop", "REST/1-0", 0},
                    VersionTextCase{"NoMinor", "REST/1", 0},
                    VersionTextCase{"FullStopWithoutMinor", "REST/1.", 0},
                    VersionTextCase{"NegativeMinor", "REST/1.-1", 0},
                    VersionTextCase{"NegativeMajor", "REST/-1.0", 0},
                    VersionTextCase{"LetterForTheMajor", "REST/x.0", 0},
                    VersionTextCase{"PrefixAlone", "REST/", 0},
                    VersionTextCase{"ShorterThanThePrefix", "REST", 0},
                    VersionTextCase{"NumberWithoutPrefix", "1.0", 0},
                    VersionTextCase{"OneCharacter", "R", 0}, VersionTextCase{"Empty", "", 0},
                    VersionTextCase{"MajorCutTo16Bits", "REST/2147483647.0", 0xFF00},
                    VersionTextCase{"MajorBeyondAnInt", "REST/99999999999.0", 0}),
    [](const testing::TestParamInfo<VersionTextCase>& info) { return info.param.name; });

// The opposite direction: 0x0203 splits into 2 and 3, and each part is written in decimal, so
// 0xFFFF becomes 255.255.
TEST(RestLikeVersion, NumberParts) {
    EXPECT_EQ(RestLikeVersion::GetMajorVersion(0x0203), 2);
    EXPECT_EQ(RestLikeVersion::GetMinorVersion(0x0203), 3);
    EXPECT_EQ(Plain(RestLikeVersion::GetStringForNumber(0x0100)), "REST/1.0");
    EXPECT_EQ(Plain(RestLikeVersion::GetStringForNumber(0x0203)), "REST/2.3");
    EXPECT_EQ(Plain(RestLikeVersion::GetStringForNumber(0xFFFF)), "REST/255.255");
}

// A text and what the parser has to hold after it. Cases with parsed set to false expect tokens,
// header and body to be empty.
struct ParseCase {
    const char* name;
    std::string text;
    bool parsed;
    std::vector<std::string> tokens;
    std::vector<std::string> header;
    std::string body;
};

class ParserCases : public testing::TestWithParam<ParseCase> {};

// The getters are compared even when Parse returns false, so a parser that kept half of a refused
// text would fail here.
TEST_P(ParserCases, SplitTheText) {
    RestLikeMessageParser parser;
    const ParseCase& c = GetParam();
    EXPECT_EQ(parser.Parse(TextBytes(c.text)), c.parsed);
    EXPECT_EQ(Plain(parser.GetFirstLineTokens()), c.tokens);
    EXPECT_EQ(Plain(parser.GetHeader()), c.header);
    EXPECT_EQ(Plain(parser.GetBody()), c.body);
}

const char* const JSON_LINE = "Content-type: application/json";

// The first line is split at runs of blanks and tabs, the header at runs of line ends, and the
// body is whatever follows the first empty line, left unchanged. At least one header line is
// required: a text whose first line is directly followed by the empty line is refused. So is a
// text that is not valid UTF-8; in the last case 0xC3 announces a second byte that 0x28 cannot be.
INSTANTIATE_TEST_SUITE_P(
    RestLikeMessageParser, ParserCases,
    testing::Values(
        ParseCase{"Notification",
                  "POST /task/progress REST/1.0\r\nContent-type: application/json\r\n\r\n"
                  "{\"percent\":\"50\"}",
                  true,
                  {"POST", "/task/progress", "REST/1.0"},
                  {JSON_LINE},
                  "{\"percent\":\"50\"}"},
        ParseCase{"StatusLine",
                  "REST/1.0 200 OK\r\nContent-type: application/json\r\n\r\n{}",
                  true,
                  {"REST/1.0", "200", "OK"},
                  {JSON_LINE},
                  "{}"},
        ParseCase{"RunsOfBlanksAreOneSeparator",
                  "POST  /task/start \t REST/1.0\r\nH\r\n\r\n",
                  true,
                  {"POST", "/task/start", "REST/1.0"},
                  {"H"},
                  ""},
        ParseCase{"LeadingBlankGivesAnEmptyFirstToken",
                  " POST /x\r\nH\r\n\r\n",
                  true,
                  {"", "POST", "/x"},
                  {"H"},
                  ""},
        ParseCase{"SeveralHeaderLines",
                  "POST /x\r\nA: 1\r\nB: 2\r\n\r\n",
                  true,
                  {"POST", "/x"},
                  {"A: 1", "B: 2"},
                  ""},
        ParseCase{"BodyBeginsAfterTheFirstEmptyLine",
                  "POST /x REST/1.0\r\nA: 1\r\n\r\nB: 2\r\n\r\nbody",
                  true,
                  {"POST", "/x", "REST/1.0"},
                  {"A: 1"},
                  "B: 2\r\n\r\nbody"},
        ParseCase{"HeaderLinesSplitAtRunsOfLineEnds",
                  "POST /x\r\nA\r\rB\nC\r\n\r\n",
                  true,
                  {"POST", "/x"},
                  {"A", "B", "C"},
                  ""},
        ParseCase{"BodyKeepsItsLineEnds",
                  "POST /x\r\nH\r\n\r\nline1\r\nline2\r\n",
                  true,
                  {"POST", "/x"},
                  {"H"},
                  "line1\r\nline2\r\n"},
        ParseCase{"NoLineEnd", "POST /task/progress REST/1.0", false, {}, {}, ""},
        ParseCase{
            "EmptyLineRightAfterTheFirstLine", "POST /x REST/1.0\r\n\r\n{}", false, {}, {}, ""},
        ParseCase{"NoEmptyLine",
                  "POST /x REST/1.0\r\nContent-type: application/json\r\n{}",
                  false,
                  {},
                  {},
                  ""},
        ParseCase{"Empty", "", false, {}, {}, ""},
        ParseCase{"NotUtf8", "POST /x\r\nH\r\n\r\n\xC3\x28", false, {}, {}, ""}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// One parser may be used for several texts, because a failed Parse also clears the result of the
// one before.
TEST(RestLikeMessageParser, ForgetsTheLastTextWhenTheNextOneFails) {
    RestLikeMessageParser parser;
    ASSERT_TRUE(parser.Parse(TextBytes("POST /x\r\nH\r\n\r\nbody")));
    EXPECT_FALSE(parser.Parse(TextBytes("no line end")));
    EXPECT_TRUE(parser.GetFirstLineTokens().empty());
    EXPECT_TRUE(parser.GetHeader().empty());
    EXPECT_TRUE(parser.GetBody().IsEmpty());
}

TEST(RestLikeMessageText, RequestWithABody) {
    // The buffer starts with a stray byte to prove that the generator replaces the contents and
    // does not append to them.
    Bytes bytes{0xEE};
    RestLikeMessageText::generateMessageRequestOrNotify(bytes, REQ_URI_STARTTASK, 0x0100,
                                                        {CONTENT_TYPE_XPD2}, "task");
    // The golden frame is a whole message, so its first six bytes are skipped: two of protocol
    // type, two of request identifier and two of text length.
    EXPECT_EQ(bytes, Bytes(GoldenFrames::REST_START_TASK_REQUEST.begin() + 6,
                           GoldenFrames::REST_START_TASK_REQUEST.end()));
}

TEST(RestLikeMessageText, RequestWithoutABodyEndsAfterTheEmptyLine) {
    Bytes bytes;
    RestLikeMessageText::generateMessageRequestOrNotify(bytes, REQ_URI_CANCELTASK, 0x0100,
                                                        {CONTENT_TYPE_JSON}, "");
    EXPECT_EQ(bytes,
              TextBytes("POST /task/cancel REST/1.0\r\nContent-type: application/json\r\n\r\n"));
}

// The status line is passed with its own line end; the generator adds the header lines, the empty
// line and the body.
TEST(RestLikeMessageText, ResponseFromItsStatusLine) {
    Bytes bytes;
    RestLikeMessageText::generateMessageCommon(bytes, "REST/1.0 200 OK\r\n", {CONTENT_TYPE_JSON},
                                               "{}");
    EXPECT_EQ(bytes, TextBytes("REST/1.0 200 OK\r\nContent-type: application/json\r\n\r\n{}"));
}

// Ties the generator to the parser: a change to the separators on one side only breaks this test.
TEST(RestLikeMessageText, WrittenTextParsesBack) {
    Bytes bytes;
    RestLikeMessageText::generateMessageRequestOrNotify(bytes, NOTIFY_URI_COMPLETE, 0x0100,
                                                        {CONTENT_TYPE_JSON}, "{\"a\":\"1\"}");
    RestLikeMessageParser parser;
    ASSERT_TRUE(parser.Parse(bytes));
    EXPECT_EQ(Plain(parser.GetFirstLineTokens()),
              (std::vector<std::string>{"POST", "/task/complete", "REST/1.0"}));
    EXPECT_EQ(Plain(parser.GetHeader()), std::vector<std::string>{JSON_LINE});
    EXPECT_EQ(Plain(parser.GetBody()), "{\"a\":\"1\"}");
}

// An unknown or empty name gives the invalid type and does not throw.
TEST(RestLikeVocabulary, MethodNamesIgnoreLetterCase) {
    EXPECT_EQ(getMethodTypeForName("POST"), REST_LIKE_METHOD_POST);
    EXPECT_EQ(getMethodTypeForName("post"), REST_LIKE_METHOD_POST);
    EXPECT_EQ(getMethodTypeForName("Get"), REST_LIKE_METHOD_GET);
    EXPECT_EQ(getMethodTypeForName("PUT"), REST_LIKE_METHOD_INVALID);
    EXPECT_EQ(getMethodTypeForName(""), REST_LIKE_METHOD_INVALID);
}

// The header ends with two line ends in a row, one closing the last header line and one forming
// the empty line.
TEST(RestLikeVocabulary, LineEnds) {
    EXPECT_EQ(Plain(CRLF), "\r\n");
    EXPECT_EQ(Plain(MESSAGE_HEADER_ENDSTRING), "\r\n\r\n");
}

// Both fields are written with the high byte first: 40000 is 0x9C40 and becomes 9C 40. A value
// above 32767 also shows that the length is read back as unsigned.
TEST(RestLikeCommonMessage, PrefixIsRequestIdentifierThenLength) {
    RestLikeCommonMessage prefix;
    EXPECT_EQ(prefix.GetRequestID(), 0);
    EXPECT_EQ(prefix.GetLength(), 0);
    prefix.SetRequestID(0x1234);
    prefix.SetLength(40000);
    Bytes bytes;
    BinaryArchiveSerializerByte writer(bytes);
    prefix.Save(writer);
    EXPECT_EQ(bytes, (Bytes{0x12, 0x34, 0x9C, 0x40}));

    RestLikeCommonMessage read;
    BinaryArchiveDeserializerByte reader(bytes);
    read.Load(reader);
    EXPECT_EQ(read.GetRequestID(), 0x1234);
    EXPECT_EQ(read.GetLength(), 40000);
}

// Reads each golden frame in wire order, type, prefix, then text, since every read moves the same
// reader on.
TEST(RestLikeCommonMessage, GoldenFramesCarryTheirTextLength) {
    for (const Bytes* frame :
         {&GoldenFrames::REST_START_TASK_REQUEST, &GoldenFrames::REST_CANCEL_TASK_REQUEST,
          &GoldenFrames::REST_START_TASK_RESPONSE, &GoldenFrames::REST_PROGRESS_NOTIFICATION}) {
        BinaryArchiveDeserializerByte reader(*frame);
        EXPECT_EQ(reader.GetUint16(), PROTOCOL_TYPE_REST_LIKE);
        RestLikeCommonMessage prefix;
        prefix.Load(reader);
        // Six is the size of the protocol type and the prefix together, so the length counts the
        // text alone.
        EXPECT_EQ(prefix.GetLength(), frame->size() - 6);
        Bytes text;
        reader.GetBytes(text, prefix.GetLength());
        EXPECT_TRUE(RestLikeMessageParser().Parse(text));
    }
}

// 65535 is the largest length the field can hold. Cut to 16 bits, 65536 would be written as 0 and
// the receiver would see no text, so it has to throw.
TEST(RestLikeCommonMessage, TextTooLongForSixteenBitsIsRefused) {
    RestLikeCommonMessage prefix;
    prefix.SetLength(65535);
    EXPECT_EQ(prefix.GetLength(), 65535);
    try {
        prefix.SetLength(65536);
        FAIL() << "a cut length was accepted";
    } catch (const IDCP::InconsistentDataException& e) {
        // The message is compared character for character, so any change to its wording or numbers
        // shows up here.
        EXPECT_STREQ(e.what(), "The actual length of 'REST-Like message text' is exceeded the "
                               "required length. (actual legnth=65536, required length=65535)");
    }
    // The refused call leaves the earlier length in place.
    EXPECT_EQ(prefix.GetLength(), 65535);
}

TEST(RestLikeCommonMessage, IsCopyable) {
    RestLikeCommonMessage prefix;
    prefix.SetRequestID(7);
    prefix.SetLength(9);
    const RestLikeCommonMessage copy(prefix);
    EXPECT_EQ(copy.GetRequestID(), 7);
    EXPECT_EQ(copy.GetLength(), 9);
}

} // namespace
