/*
 * Checks KoJsonParser as both writer and reader of JSON. Values are set or read through dotted
 * paths, and the tests pin down the exact written text, the conversion of values between text and
 * numbers, and the refusal of malformed or too deeply nested input. Failed calls must leave the
 * parser's document, or the caller's output string, as it was.
 */
#include "KoJsonParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const XpStringT<char>& text) {
    return std::string(text.GetBuffer(), text.Length());
}

// Also fails the calling test if writing reports an error; the returned text would then be empty.
std::string Written(const KoJsonParser& parser) {
    XpStringT<char> text;
    EXPECT_EQ(0, parser.GetJsonString(text));
    return Text(text);
}

TEST(KoJsonParserTest, EmptyDocumentIsWrittenAsEmptyObject) {
    KoJsonParser parser;
    EXPECT_EQ("{\n}\n", Written(parser));
}

TEST(KoJsonParserTest, DottedPathNestsObjects) {
    KoJsonParser parser;
    // The missing parent "a" is created on the way to "b".
    ASSERT_EQ(0, parser.SetString("a.b", "x"));
    EXPECT_EQ("{\n    \"a\": {\n        \"b\": \"x\"\n    }\n}\n", Written(parser));
}

TEST(KoJsonParserTest, SetStringReplacesExistingValueAndKeepsBlanksInKeys) {
    KoJsonParser parser;
    ASSERT_EQ(0, parser.SetString("key with blanks", "first"));
    ASSERT_EQ(0, parser.SetString("key with blanks", "second"));
    EXPECT_EQ("{\n    \"key with blanks\": \"second\"\n}\n", Written(parser));
}

// The quotes around -42 are expected: the document holds values as text. Reading converts them
// back, including one too wide for 32 bits.
TEST(KoJsonParserTest, NumbersAreWrittenAsStrings) {
    KoJsonParser parser;
    const long long wide = 1234567890123LL;
    ASSERT_EQ(0, parser.SetObject<int>("n", -42));
    ASSERT_EQ(0, parser.SetObject<long long>("w", wide));
    EXPECT_EQ("{\n    \"n\": \"-42\",\n    \"w\": \"1234567890123\"\n}\n", Written(parser));
    EXPECT_EQ(wide, parser.GetObject<long long>("w"));
    EXPECT_EQ(-42, parser.GetObject<int>("n"));
}

enum Status {
    STATUS_IDLE = 0,
    STATUS_BUSY = 7
};
// With this underlying type, 65 streamed directly would come out as the letter "A".
enum class Code : unsigned char {
    First = 1,
    Second = 65
};

TEST(KoJsonParserTest, EnumerationsAreWrittenAsTheirIntegerValue) {
    KoJsonParser parser;
    ASSERT_EQ(0, parser.SetObject<Status>("s", STATUS_BUSY));
    // An enumeration over a character type must not come out as a character.
    ASSERT_EQ(0, parser.SetObject<Code>("c", Code::Second));
    EXPECT_EQ("7", Text(*parser.GetString("s")));
    EXPECT_EQ("65", Text(*parser.GetString("c")));
}

// Numbers, booleans and null are all reachable as text, null as the word "null". A quoted "51"
// converts to an integer just as a bare 50 does.
TEST(KoJsonParserTest, ReadValuesOfEveryJsonKindAsText) {
    KoJsonParser parser;
    ASSERT_EQ(
        0, parser.SetJsonString(R"({"n": 50, "q": "51", "t": true, "z": null, "o": {"i": "in"}})"));
    EXPECT_EQ(50, parser.GetObject<int>("n"));
    EXPECT_EQ("50", Text(*parser.GetString("n")));
    EXPECT_EQ(51, parser.GetObject<int>("q"));
    EXPECT_EQ("true", Text(*parser.GetString("t")));
    EXPECT_EQ("null", Text(*parser.GetString("z")));
    EXPECT_EQ("in", Text(*parser.GetString("o.i")));
}

TEST(KoJsonParserTest, GetObjectIsEmptyUnlessTheWholeTextParses) {
    KoJsonParser parser;
    ASSERT_EQ(
        0,
        parser.SetJsonString(
            R"({"letters": "abc", "tail": "12ab", "big": "99999999999", "ok": "12", "padded": " 12 "})"));
    struct Case {
        const char* path;
        bool present;
    };
    // "12ab" fails on its tail and 99999999999 exceeds the int maximum of 2147483647, while blanks
    // around a number are tolerated. "ok.deeper" looks for a child below a plain value and finds
    // none.
    const Case cases[] = {
        {"letters", false},   {"tail", false}, {"big", false},   {"missing", false},
        {"ok.deeper", false}, {"ok", true},    {"padded", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.present, bool(parser.GetObject<int>(c.path))) << c.path;
    }
    EXPECT_FALSE(parser.GetString("missing"));
}

TEST(KoJsonParserTest, ParseFailureKeepsTheEarlierDocument) {
    KoJsonParser parser;
    ASSERT_EQ(0, parser.SetJsonString(R"({"keep": "me"})"));
    // An unclosed object, empty text, no JSON at all, text after a complete object, and a key
    // without a value. The same parser takes them in turn, so the first document must survive each
    // failure.
    const char* const broken[] = {"{", "", "not json", R"({"a": 1} trailing)", R"({"a": })"};
    for (const char* text : broken) {
        EXPECT_EQ(KoJsonParser::ERR_INVALID_DATA, parser.SetJsonString(text)) << text;
        EXPECT_EQ("me", Text(*parser.GetString("keep"))) << text;
    }
}

TEST(KoJsonParserTest, NestingDeeperThanSixtyFourLevelsIsRefusedBeforeReading) {
    KoJsonParser parser;
    // The object and 63 arrays in it: 64 levels.
    EXPECT_EQ(0, parser.SetJsonString(
                     ("{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}").c_str()));
    // Brackets inside strings, also after an escaped quote, are text and do not count.
    const std::string quoted = "{\"a\":\"\\\"" + std::string(100, '{') + "\"}";
    // The 100 braces would be far over the limit if the escaped quote were taken for the end of
    // the string.
    EXPECT_EQ(0, parser.SetJsonString(quoted.c_str()));
    // Deep enough to overflow the reader's stack if it were read.
    EXPECT_EQ(KoJsonParser::ERR_INVALID_DATA,
              parser.SetJsonString(std::string(200000, '[').c_str()));
    // The object and 64 arrays make 65 levels, one more than allowed, although the text is well
    // formed.
    EXPECT_EQ(KoJsonParser::ERR_INVALID_DATA,
              parser.SetJsonString(
                  ("{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}").c_str()));
}

// Parsing does not merge: "old" is gone although the new text never mentions it.
TEST(KoJsonParserTest, SuccessfulParseReplacesTheWholeDocument) {
    KoJsonParser parser;
    ASSERT_EQ(0, parser.SetString("old", "1"));
    ASSERT_EQ(0, parser.SetJsonString(R"({"new": "2"})"));
    EXPECT_FALSE(parser.GetString("old"));
    EXPECT_EQ("2", Text(*parser.GetString("new")));
}

TEST(KoJsonParserTest, TreeThatJsonCannotHoldFailsToWriteAndKeepsText) {
    KoJsonParser parser;
    ASSERT_EQ(0, parser.SetString("a", "value"));
    // The tree accepts this, but a JSON member is either a string or an object, so the error
    // appears only on writing.
    ASSERT_EQ(0, parser.SetString("a.b", "child")); // a now holds a value and a child
    XpStringT<char> text("unchanged");
    EXPECT_EQ(KoJsonParser::ERR_INVALID_DATA, parser.GetJsonString(text));
    EXPECT_EQ("unchanged", Text(text));
}

// Quotes and backslashes must be escaped on writing and restored on reading for the name to match.
TEST(KoJsonParserTest, WrittenTextReadsBackToTheSameValues) {
    KoJsonParser parser;
    ASSERT_EQ(0, parser.SetString("req.name", "quote \" and \\ slash"));
    ASSERT_EQ(0, parser.SetObject<int>("req.count", 3));
    KoJsonParser copy;
    ASSERT_EQ(0, copy.SetJsonString(Written(parser).c_str()));
    EXPECT_EQ("quote \" and \\ slash", Text(*copy.GetString("req.name")));
    EXPECT_EQ(3, copy.GetObject<int>("req.count"));
}

} // namespace
