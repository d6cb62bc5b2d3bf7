/*
 * Checks UTF-8 decoding, validation and encoding at the edges of each sequence length, and then
 * with every code point. IsValid and Decode must agree on each input. A refused conversion must
 * leave its output empty, so those tests start with stale text in it. A wchar_t holds a whole code
 * point here, with no surrogate pairs.
 */
#include "XpUtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::wstring codePoints;
};

TEST(XpUtf8Test, DecodesTheShortestFormsUpToTheLastCodePoint) {
    // Two bytes run from 0x80 to 0x7FF, three from 0x800 to 0xFFFF without 0xD800 to 0xDFFF, and
    // four from 0x10000 to 0x10FFFF. The "zero" case gives its length, because the text would
    // otherwise end at the zero byte.
    const DecodeCase cases[] = {
        {"empty", "", L""},
        {"ascii", "az", L"az"},
        {"zero", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"first two-byte", "\xC2\x80", {0x80}},
        {"last two-byte", "\xDF\xBF", {0x7FF}},
        {"first three-byte", "\xE0\xA0\x80", {0x800}},
        {"before surrogates", "\xED\x9F\xBF", {0xD7FF}},
        {"after surrogates", "\xEE\x80\x80", {0xE000}},
        {"last three-byte", "\xEF\xBF\xBF", {0xFFFF}},
        {"first four-byte", "\xF0\x90\x80\x80", {0x10000}},
        {"last code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"mixed", "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", {L'A', 0xE4, 0x20AC, 0x1F600}},
    };
    for (const DecodeCase& c : cases) {
        std::wstring decoded;
        EXPECT_TRUE(XpUtf8::IsValid(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_TRUE(XpUtf8::Decode(c.bytes.data(), c.bytes.size(), decoded)) << c.name;
        EXPECT_EQ(decoded, c.codePoints) << c.name;
    }
}

struct InvalidCase {
    const char* name;
    std::string bytes;
};

TEST(XpUtf8Test, RefusesOverlongFormsSurrogatesLargeValuesAndCutSequences) {
    // An overlong form spends more bytes than its value needs: C1 BF would be 0x7F, which fits in
    // one byte, and E0 9F BF would be 0x7FF, which fits in two. F4 90 80 80 would be 0x110000, one
    // past the last code point.
    const InvalidCase cases[] = {
        {"overlong two-byte zero", "\xC0\x80"},
        {"overlong two-byte", "\xC1\xBF"},
        {"overlong three-byte", "\xE0\x80\x80"},
        {"overlong three-byte last", "\xE0\x9F\xBF"},
        {"overlong four-byte", "\xF0\x80\x80\x80"},
        {"overlong four-byte last", "\xF0\x8F\xBF\xBF"},
        {"first surrogate", "\xED\xA0\x80"},
        {"last surrogate", "\xED\xBF\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead F5", "\xF5\x80\x80\x80"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80"},
        {"byte FF", "\xFF"},
        {"lone continuation", "a\x80"},
        {"cut two-byte", "\xC3"},
        {"cut three-byte", "\xE2\x82"},
        {"cut four-byte", "\xF0\x9F\x98"},
        {"cut inside text", "\xE2\x82"
                            "A"},
        {"valid then invalid", "abc\xC3\xA4\xC0\xAF"},
    };
    for (const InvalidCase& c : cases) {
        std::wstring decoded = L"stale";
        EXPECT_FALSE(XpUtf8::IsValid(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_FALSE(XpUtf8::Decode(c.bytes.data(), c.bytes.size(), decoded)) << c.name;
        EXPECT_TRUE(decoded.empty()) << c.name;
    }
}

TEST(XpUtf8Test, EncodeRefusesWhatIsNoCodePoint) {
    const wchar_t cases[] = {0xD800, 0xDFFF, 0x110000, -1};
    for (wchar_t c : cases) {
        // The valid letter in front shows that nothing encoded before the bad value is kept.
        const wchar_t text[] = {L'a', c};
        std::string bytes = "stale";
        EXPECT_FALSE(XpUtf8::Encode(text, 2, bytes)) << static_cast<long>(c);
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(XpUtf8Test, EveryCodePointSurvivesARoundTrip) {
    std::wstring all;
    for (wchar_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are left out, since Encode refuses the whole text for a single one.
        if (c < 0xD800 || c > 0xDFFF) {
            all.push_back(c);
        }
    }
    std::string bytes;
    ASSERT_TRUE(XpUtf8::Encode(all.data(), all.size(), bytes));
    std::wstring decoded;
    ASSERT_TRUE(XpUtf8::Decode(bytes.data(), bytes.size(), decoded));
    // Comparing inside EXPECT_TRUE keeps a failure from printing over a million characters.
    EXPECT_TRUE(decoded == all);
}

} // namespace
