/*
 * Checks conversions between the narrow and wide strings, std::string and vectors of UTF-8 bytes.
 * Valid text is sent through and compared with a known narrow or wide form, while malformed text
 * has to give an empty result as a whole, not its valid beginning. Further tests cover where a
 * text ends and when a conversion can hand back the same buffer.
 */
#include "XpString.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/XpStringTestText.h"

namespace {

// One character each of one, two, three and four UTF-8 bytes.
const char kMixedUtf8[] = "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"; // A ä € 😀
// 0x1F600 takes a single element, so these tests need a 32-bit wchar_t.
const wchar_t kMixedWide[] = {L'A', 0xE4, 0x20AC, 0x1F600, 0};

TEST(XpStringConversionTest, StdStringInBothDirections) {
    const XpStringT<char> text{std::string(kMixedUtf8)};
    EXPECT_EQ(text, kMixedUtf8);
    const std::string back = text;
    EXPECT_EQ(back, kMixedUtf8);

    XpStringT<char> assigned("old");
    assigned = std::string("new");
    EXPECT_EQ(assigned, "new");
}

TEST(XpStringConversionTest, StdStringThatIsNotUtf8GivesEmpty) {
    // C0 80 is an overlong form of zero, ED A0 80 encodes the surrogate D800, and FF occurs
    // nowhere in UTF-8.
    EXPECT_TRUE(XpStringT<char>(std::string("ab\xC0\x80")).IsEmpty());
    EXPECT_TRUE(XpStringT<wchar_t>(std::string("\xED\xA0\x80")).IsEmpty());
    XpStringT<char> assigned("old");
    assigned = std::string("\xFF");
    EXPECT_TRUE(assigned.IsEmpty());
    // Text set as bytes has no UTF-8 form.
    EXPECT_EQ(static_cast<std::string>(XpStringT<char>("ok\xFF")), "");
}

TEST(XpStringConversionTest, StdStringEndsAtAZeroByte) {
    // The explicit length of 5 keeps the zero and "cd" in the std::string; without it they would
    // be lost before the conversion.
    EXPECT_EQ(XpStringT<char>(std::string("ab\0cd", 5)), "ab");
}

TEST(XpStringConversionTest, WideFromStdStringAndBack) {
    // The braces matter: with parentheses around kMixedUtf8 this line would declare a function.
    const XpStringT<wchar_t> wide(std::string{kMixedUtf8});
    EXPECT_EQ(wide, kMixedWide);
    EXPECT_EQ(wide.GetAnsiString(), kMixedUtf8);
    EXPECT_EQ(wide.GetString(), kMixedUtf8);
    EXPECT_EQ(XpStringT<char>(kMixedUtf8).GetUnicodeString(), kMixedWide);
}

TEST(XpStringConversionTest, TextThatDoesNotConvertGivesEmpty) {
    // F4 90 80 80 would be 0x110000, one past the last code point; E2 82 lacks the third byte of
    // its character.
    EXPECT_TRUE(XpStringT<char>("a\xF4\x90\x80\x80").GetUnicodeString().IsEmpty());
    EXPECT_TRUE(XpStringT<char>("a\xE2\x82").GetUnicodeString().IsEmpty());
    const wchar_t surrogate[] = {L'a', 0xDC00, 0};
    const wchar_t tooLarge[] = {L'a', 0x110000, 0};
    EXPECT_TRUE(XpStringT<wchar_t>(surrogate).GetAnsiString().IsEmpty());
    EXPECT_TRUE(XpStringT<wchar_t>(tooLarge).GetAnsiString().IsEmpty());
}

TEST(XpStringConversionTest, SameFormConversionsShareTheBuffer) {
    const XpStringT<char> narrow("abc");
    EXPECT_EQ(narrow.GetAnsiString().GetBuffer(), narrow.GetBuffer());
    const XpStringT<wchar_t> wide(L"abc");
    EXPECT_EQ(wide.GetUnicodeString().GetBuffer(), wide.GetBuffer());
}

struct BytesCase {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* expected;
};

TEST(XpStringConversionTest, AssignUTF8CharReadsTheVectorsBytes) {
    const BytesCase cases[] = {
        {"empty", {}, ""},
        {"no terminator", {'a', 'b', 'c'}, "abc"},
        {"terminator", {'a', 'b', 0}, "ab"},
        {"multi-byte", {0xC3, 0xA4, 0xE2, 0x82, 0xAC}, "\xC3\xA4\xE2\x82\xAC"},
        {"overlong", {'a', 0xC0, 0x80}, ""},
        {"surrogate", {0xED, 0xB0, 0x80}, ""},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, ""},
        {"cut", {'a', 0xE2, 0x82}, ""},
    };
    for (const BytesCase& c : cases) {
        XpStringT<char> text("previous");
        // The second owner shows that the assignment does not write into a shared buffer.
        const auto other = text;
        EXPECT_EQ(text.AssignUTF8Char(c.bytes), c.expected) << c.name;
        EXPECT_EQ(other, "previous") << c.name;
    }
}

TEST(XpStringConversionTest, GetUTF8StringGivesTheBytesWithoutTerminator) {
    EXPECT_EQ(XpStringT<char>("ab").GetUTF8String(), (std::vector<unsigned char>{0x61, 0x62}));
    EXPECT_EQ(XpStringT<char>("\xC3\xA4").GetUTF8String(),
              (std::vector<unsigned char>{0xC3, 0xA4}));
    // An empty text throws instead of giving an empty vector, so callers have to check for it
    // first.
    EXPECT_THROW(XpStringT<char>("").GetUTF8String(), std::out_of_range);
    EXPECT_THROW(XpStringT<char>().GetUTF8String(), std::out_of_range);
}

} // namespace
