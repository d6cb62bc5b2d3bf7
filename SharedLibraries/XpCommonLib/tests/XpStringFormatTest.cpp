#include "XpString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "support/XpStringTestText.h"

namespace {

// Formatted lengths around the stack buffer (256) and the heap steps (512, 1024, ...).
const std::size_t kLengths[] = {0, 1, 255, 256, 257, 511, 512, 513, 600, 1023, 1024, 5000};
// "%s|%d|%c" adds this many characters to the padding.
constexpr std::size_t kFixedPart = 6;

std::string narrowExpected(const std::string& pad) {
    std::vector<char> out(pad.size() + 64);
    std::snprintf(out.data(), out.size(), "%s|%d|%c", pad.c_str(), 42, 'z');
    return out.data();
}

std::wstring wideExpected(const std::wstring& pad) {
    std::vector<wchar_t> out(pad.size() + 64);
    std::swprintf(out.data(), out.size(), L"%ls|%d|%c", pad.c_str(), 42, 'z');
    return out.data();
}

std::string padFor(std::size_t length) {
    return std::string(length < kFixedPart ? 0 : length - kFixedPart, 'p');
}

TEST(XpStringFormatTest, NarrowFormatMatchesOneFormattingOfAnyLength) {
    for (std::size_t length : kLengths) {
        const std::string pad = padFor(length);
        XpStringT<char> text("old");
        text.Format("%s|%d|%c", pad.c_str(), 42, 'z');
        EXPECT_EQ(text, narrowExpected(pad).c_str()) << length;
        EXPECT_EQ(text.Length(), static_cast<std::int32_t>(narrowExpected(pad).size())) << length;
    }
}

TEST(XpStringFormatTest, NarrowAppendFormatKeepsTheTextBefore) {
    for (std::size_t length : kLengths) {
        const std::string pad = padFor(length);
        XpStringT<char> text("head:");
        const auto before = text;
        text.AppendFormat("%s|%d|%c", pad.c_str(), 42, 'z');
        EXPECT_EQ(text, ("head:" + narrowExpected(pad)).c_str()) << length;
        EXPECT_EQ(before, "head:") << length;
    }
}

TEST(XpStringFormatTest, WideFormatMatchesOneFormattingOfAnyLength) {
    for (std::size_t length : kLengths) {
        const std::wstring pad(length < kFixedPart ? 0 : length - kFixedPart, L'p');
        XpStringT<wchar_t> text(L"old");
        text.Format(L"%ls|%d|%c", pad.c_str(), 42, 'z');
        EXPECT_EQ(text, wideExpected(pad).c_str()) << length;

        XpStringT<wchar_t> appended(L"head:");
        appended.AppendFormat(L"%ls|%d|%c", pad.c_str(), 42, 'z');
        EXPECT_EQ(appended, (L"head:" + wideExpected(pad)).c_str()) << length;
    }
}

// A wide character that has no 8-bit form makes the C library report an error instead of
// a length; the text stays as it was, however long the output would have been.
TEST(XpStringFormatTest, NarrowFormatErrorLeavesTheText) {
    const wchar_t surrogate[] = {0xD800, 0};
    const std::string pad(600, 'p');
    XpStringT<char> text("kept");
    text.Format("%ls", surrogate);
    EXPECT_EQ(text, "kept");
    text.AppendFormat("%s%ls", pad.c_str(), surrogate);
    EXPECT_EQ(text, "kept");
}

// vswprintf reports a buffer that is too small and an encoding error alike (-1); only the
// error may end the tries, and it must end them.
TEST(XpStringFormatTest, WideFormatErrorLeavesTheText) {
    const std::wstring pad(600, L'p');
    XpStringT<wchar_t> text(L"kept");
    text.Format(L"%s", "\xff");
    EXPECT_EQ(text, L"kept");
    text.AppendFormat(L"%ls%s", pad.c_str(), "\xff");
    EXPECT_EQ(text, L"kept");
}

TEST(XpStringFormatTest, FormatOfASharedStringLeavesTheOtherOwner) {
    XpStringT<char> text("abc");
    const auto other = text;
    text.Format("%d", 7);
    EXPECT_EQ(text, "7");
    EXPECT_EQ(other, "abc");
}

} // namespace
