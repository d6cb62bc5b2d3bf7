/*
 * Checks the buffer behind the strings directly: its capacity after a text is assigned or
 * appended, and the text it holds afterwards. Several tests pass a source that lies inside the
 * buffer itself, so the old storage has to stay readable until the characters are copied. Others
 * check that refused lengths change nothing and that a clone has its own storage and count.
 */
#include "XpString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The letters run through the alphabet, so text copied from a wrong offset shows up as different,
// unless it is off by a multiple of 26.
std::string chars(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    return text;
}

struct SizingCase {
    std::size_t first;  // length the buffer is built with
    std::size_t second; // length then assigned
    std::int32_t capacity;
};

TEST(XpStringBufferTest, CapacityGrowsInStepsOf64AndShrinksOnlyWhenLessThanHalfIsUsed) {
    // The need is the length plus a terminator, rounded up to 64: 63 needs 64, but 64 needs 128. A
    // larger buffer is kept unless the rounded need is below half of it. After 1000 characters
    // (1024), 500 needs 512, exactly half, and stays; 400 needs 448 and shrinks.
    const SizingCase cases[] = {
        {0, 0, 64},      {63, 63, 64},  {64, 64, 128},     {127, 127, 128},
        {128, 128, 192}, {250, 10, 64}, {120, 10, 128},    {250, 100, 256},
        {250, 60, 64},   {10, 64, 128}, {1000, 500, 1024}, {1000, 400, 448},
    };
    for (const SizingCase& c : cases) {
        const std::string first = chars(c.first);
        const std::string second = chars(c.second);
        _XpStringBuffer<char> buffer(first.c_str(), first.size());
        ASSERT_TRUE(buffer.Assign(second.c_str(), second.size()));
        EXPECT_EQ(buffer.Capacity(), c.capacity) << c.first << " then " << c.second;
        EXPECT_EQ(buffer.Length(), static_cast<std::int32_t>(c.second));
        EXPECT_EQ(std::string(buffer.Data()), second);
    }
}

TEST(XpStringBufferTest, AppendSizesForTheWholeText) {
    _XpStringBuffer<wchar_t> buffer(L"abc", 3);
    const std::wstring added(100, L'x');
    ASSERT_TRUE(buffer.Append(added.c_str(), added.size()));
    // 3 + 100 characters and the terminator make 104, rounded up to 128.
    EXPECT_EQ(buffer.Capacity(), 128);
    EXPECT_EQ(std::wstring(buffer.Data()), L"abc" + added);
}

TEST(XpStringBufferTest, AssignFromInsideSurvivesShrinking) {
    const std::string text = chars(300);
    _XpStringBuffer<char> buffer(text.c_str(), text.size());
    // The source is the tail of a 320-character buffer that shrinks to 64, so it must be copied
    // before that storage goes.
    ASSERT_TRUE(buffer.Assign(buffer.Data() + 290, 10));
    EXPECT_EQ(std::string(buffer.Data()), text.substr(290));
    EXPECT_EQ(buffer.Capacity(), 64);
}

TEST(XpStringBufferTest, AppendFromInsideSurvivesGrowing) {
    const std::string text = chars(60);
    _XpStringBuffer<char> buffer(text.c_str(), text.size());
    // 60 characters fit in 64, but 120 and the terminator need 128, so the source may move during
    // the append.
    ASSERT_TRUE(buffer.Append(buffer.Data(), 60));
    EXPECT_EQ(std::string(buffer.Data()), text + text);
}

// The length is checked before any character is read.
TEST(XpStringBufferTest, TextBeyondTheLongestIsRefusedAndKeepsTheText) {
    _XpStringBuffer<char> buffer("abc", 3);
    // kMaxLength alone is not over the limit here; the three characters already held make it so.
    EXPECT_FALSE(buffer.Append("x", _XpStringBuffer<char>::kMaxLength));
    EXPECT_FALSE(buffer.Assign("x", _XpStringBuffer<char>::kMaxLength + 1));
    EXPECT_EQ(std::string(buffer.Data()), "abc");
    EXPECT_EQ(buffer.Length(), 3);
}

TEST(XpStringBufferTest, CloneIsAPrivateCopy) {
    _XpStringBuffer<char> buffer("abc", 3);
    buffer.AddRef();
    _XpStringBuffer<char>* clone = buffer.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->RefCount(), 1);
    EXPECT_EQ(buffer.RefCount(), 2);
    EXPECT_NE(clone->Data(), buffer.Data());
    EXPECT_EQ(std::string(clone->Data()), "abc");
    clone->Release();
    buffer.Release();
    // The count ends at 1, not 0, because this buffer is a local object that its scope destroys.
    EXPECT_EQ(buffer.RefCount(), 1);
}

} // namespace
