/*
 * Runs the string class through cutting, searching, replacing, appending, comparing and joining,
 * for the most part once with char and once with wchar_t. Strings share a buffer when copied and
 * part from it when changed, so many tests keep a second owner and check that its text stays the
 * same, or compare buffer addresses to see whether sharing was kept. The closing tests do this
 * across threads, where one owner changes or drops a buffer that another is still reading.
 */
#include "XpString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/XpStringTestText.h"

namespace {

template <class T>
class XpStringTest : public ::testing::Test {
protected:
    using String = XpStringT<T>;
};

using CharacterTypes = ::testing::Types<char, wchar_t>;
// Instantiates the TYPED_TEST bodies below for both character types. Literals there have to go
// through Text, Chars or a cast to TypeParam, as a plain "abc" would not compile for wchar_t.
TYPED_TEST_SUITE(XpStringTest, CharacterTypes);

// Equal addresses mean the same buffer; equal texts in separate buffers give false.
bool shareBuffer(const XpStringT<char>& a, const XpStringT<char>& b) {
    return a.GetBuffer() == b.GetBuffer();
}
bool shareBuffer(const XpStringT<wchar_t>& a, const XpStringT<wchar_t>& b) {
    return a.GetBuffer() == b.GetBuffer();
}

struct MidCase {
    std::int32_t start;
    std::int32_t count;
    const char* expected;
};

TYPED_TEST(XpStringTest, MidCutsAndClampsStartAndCount) {
    // A negative start becomes 0 and the count is kept, so (-3, 2) gives "ab", not an empty text.
    // A count past the end is cut, so (4, 10) gives the 2 characters left. A start at or past the
    // end, or a count of zero or less, gives an empty text.
    const MidCase cases[] = {
        {2, 0, ""},    {-3, 2, "ab"},    {6, 5, ""},  {9, 1, ""},  {4, 10, "ef"},
        {1, 3, "bcd"}, {0, 6, "abcdef"}, {2, -1, ""}, {5, 1, "f"},
    };
    const auto text = Text<TypeParam>("abcdef");
    for (const MidCase& c : cases) {
        EXPECT_EQ(text.Mid(c.start, c.count), Text<TypeParam>(c.expected))
            << c.start << ", " << c.count;
    }
}

TYPED_TEST(XpStringTest, LeftAndRightCutOrShareTheWholeText) {
    const auto text = Text<TypeParam>("abc");
    EXPECT_EQ(text.Left(-1), Text<TypeParam>(""));
    EXPECT_EQ(text.Left(0), Text<TypeParam>(""));
    EXPECT_EQ(text.Left(2), Text<TypeParam>("ab"));
    EXPECT_EQ(text.Right(-1), Text<TypeParam>(""));
    EXPECT_EQ(text.Right(2), Text<TypeParam>("bc"));
    for (std::int32_t count : {3, 10}) {
        // A count that covers the whole text, exactly (3) or by excess (10), costs no copy.
        EXPECT_TRUE(shareBuffer(text.Left(count), text)) << count;
        EXPECT_TRUE(shareBuffer(text.Right(count), text)) << count;
    }
    EXPECT_FALSE(shareBuffer(text.Left(2), text));
}

TYPED_TEST(XpStringTest, FindsCharactersAndTextsFromAStart) {
    const auto text = Text<TypeParam>("abcabc");
    const auto c = static_cast<TypeParam>('c');
    EXPECT_EQ(text.Find(c, 0), 2);
    EXPECT_EQ(text.Find(c, 3), 5);
    // 6 is the length and 7 lies past it; both find nothing. A negative start also gives -1 and is
    // not raised to 0 as Mid does.
    EXPECT_EQ(text.Find(c, 6), -1);
    EXPECT_EQ(text.Find(c, 7), -1);
    EXPECT_EQ(text.Find(c, -1), -1);
    EXPECT_EQ(text.Find(static_cast<TypeParam>('x'), 0), -1);
    EXPECT_EQ(text.Find(Chars<TypeParam>("bc").c_str(), 0), 1);
    // "bc" stands at 1 and 4, so a start of 2 skips the first match.
    EXPECT_EQ(text.Find(Chars<TypeParam>("bc").c_str(), 2), 4);
    EXPECT_EQ(text.Find(Chars<TypeParam>("cb").c_str(), 0), -1);
    EXPECT_EQ(text.Find(Chars<TypeParam>("bc").c_str(), 9), -1);
    EXPECT_EQ(text.ReverseFind(static_cast<TypeParam>('a')), 3);
    EXPECT_EQ(text.ReverseFind(static_cast<TypeParam>('x')), -1);
}

TYPED_TEST(XpStringTest, TheTerminatorIsNotACharacterOfTheText) {
    const auto text = Text<TypeParam>("abc");
    // A search by strchr would return the terminator's position, 3, so the text's length has to
    // bound the search.
    EXPECT_EQ(text.Find(TypeParam(0), 0), -1);
    EXPECT_EQ(text.ReverseFind(TypeParam(0)), -1);
}

struct ReplaceCase {
    const char* text;
    const char* oldText;
    const char* newText;
    std::int32_t count;
    const char* expected;
};

TYPED_TEST(XpStringTest, ReplaceSubstitutesEveryMatchWithoutOverlap) {
    // After a match the search goes on behind it. In "aaa" the first two characters become "b" and
    // the third, alone, stays. Inserted text is not searched again, or "-" to "--" would not end.
    // An empty search text matches nothing.
    const ReplaceCase cases[] = {
        {"abab", "ab", "xyz", 2, "xyzxyz"},
        {"aaaa", "aa", "b", 2, "bb"},
        {"aaa", "aa", "b", 1, "ba"},
        {"abc", "x", "yy", 0, "abc"},
        {"abc", "abc", "", 1, ""},
        {"a-b-c", "-", "--", 2, "a--b--c"},
        {"", "a", "b", 0, ""},
        {"abc", "", "x", 0, "abc"},
    };
    for (const ReplaceCase& c : cases) {
        auto text = Text<TypeParam>(c.text);
        EXPECT_EQ(
            text.Replace(Chars<TypeParam>(c.oldText).c_str(), Chars<TypeParam>(c.newText).c_str()),
            c.count)
            << c.text << " " << c.oldText;
        EXPECT_EQ(text, Text<TypeParam>(c.expected)) << c.text << " " << c.oldText;
    }
}

TYPED_TEST(XpStringTest, ReplaceReadsNullTextsAsEmpty) {
    auto text = Text<TypeParam>("a.b.");
    // A null replacement removes the matches, while a null search text on the next call matches
    // nothing.
    EXPECT_EQ(text.Replace(Chars<TypeParam>(".").c_str(), nullptr), 2);
    EXPECT_EQ(text, Text<TypeParam>("ab"));
    EXPECT_EQ(text.Replace(nullptr, Chars<TypeParam>("x").c_str()), 0);
    EXPECT_EQ(text, Text<TypeParam>("ab"));
}

// The work buffer for the longest possible result would exceed any buffer: refused before
// anything is allocated or written.
TYPED_TEST(XpStringTest, ReplaceWhoseResultCannotFitLeavesTheTextAlone) {
    // Just the last character matches, so the real result would have 1052672 characters. The
    // bound, however, allows for a match at each of the 1048577 characters: times 4096 that is
    // 4294971392, more than a signed 32-bit length can hold.
    std::basic_string<TypeParam> chars(1 << 20, static_cast<TypeParam>('b'));
    chars += static_cast<TypeParam>('a');
    const std::basic_string<TypeParam> growth(4096, static_cast<TypeParam>('x'));
    XpStringT<TypeParam> text(chars.c_str());
    const auto shared = text;
    EXPECT_EQ(text.Replace(Chars<TypeParam>("a").c_str(), growth.c_str()), 0);
    EXPECT_EQ(text.Length(), static_cast<std::int32_t>(chars.size()));
    // A refused call does not even give the string a buffer of its own.
    EXPECT_TRUE(shareBuffer(text, shared));
}

TYPED_TEST(XpStringTest, ReplaceOfACharacterChangesOnlyThisString) {
    auto text = Text<TypeParam>("a.b.c");
    const auto copy = text;
    EXPECT_EQ(text.Replace(static_cast<TypeParam>('.'), static_cast<TypeParam>('/')), 2);
    EXPECT_EQ(text, Text<TypeParam>("a/b/c"));
    EXPECT_EQ(copy, Text<TypeParam>("a.b.c"));
}

TYPED_TEST(XpStringTest, ReplaceOfACharacterWithoutEffectKeepsTheSharedBuffer) {
    auto text = Text<TypeParam>("abc");
    const auto copy = text;
    // Replacing a character by itself counts as 0 although 'a' occurs. As nothing would change,
    // the string must not split off from the shared buffer.
    EXPECT_EQ(text.Replace(static_cast<TypeParam>('a'), static_cast<TypeParam>('a')), 0);
    EXPECT_EQ(text.Replace(static_cast<TypeParam>('x'), static_cast<TypeParam>('y')), 0);
    EXPECT_TRUE(shareBuffer(text, copy));
    auto empty = Text<TypeParam>("");
    EXPECT_EQ(empty.Replace(static_cast<TypeParam>('a'), static_cast<TypeParam>('b')), 0);
}

TYPED_TEST(XpStringTest, AChangedCopyNoLongerSharesTheBuffer) {
    const auto first = Text<TypeParam>("abc");
    auto second = Text<TypeParam>("xyz");
    second = first;
    EXPECT_TRUE(shareBuffer(first, second));
    // The append would fit the shared buffer, but writing there would change first as well.
    second += Chars<TypeParam>("def").c_str();
    EXPECT_EQ(first, Text<TypeParam>("abc"));
    EXPECT_EQ(second, Text<TypeParam>("abcdef"));
    EXPECT_FALSE(shareBuffer(first, second));

    auto third = first;
    third = Chars<TypeParam>("new").c_str();
    EXPECT_EQ(first, Text<TypeParam>("abc"));
    EXPECT_EQ(third, Text<TypeParam>("new"));
}

TYPED_TEST(XpStringTest, AppendingTheOwnTextDoublesIt) {
    // 40 characters fit a 64-character buffer; 80 need a larger one, which may move.
    for (std::size_t length : {3u, 40u, 100u}) {
        std::basic_string<TypeParam> chars;
        for (std::size_t i = 0; i < length; ++i) {
            chars += static_cast<TypeParam>('a' + i % 26);
        }
        XpStringT<TypeParam> text(chars.c_str());
        // Three characters become six and fit the old buffer, so source and target overlap. The
        // first character copied replaces the terminator, and a copy that ran until it met a zero
        // would not stop; the length has to be taken beforehand.
        text += text;
        EXPECT_EQ(text, XpStringT<TypeParam>((chars + chars).c_str())) << length;

        XpStringT<TypeParam> shared(chars.c_str());
        const auto other = shared;
        // The source points into the buffer shared with other while the string moves to one of its
        // own. Starting at 1 leaves out the first character: "abc" becomes "abcbc".
        shared.Append(shared.GetBuffer() + 1);
        EXPECT_EQ(shared, XpStringT<TypeParam>((chars + chars.substr(1)).c_str())) << length;
        EXPECT_EQ(other, XpStringT<TypeParam>(chars.c_str())) << length;
    }
}

TYPED_TEST(XpStringTest, AssigningPartOfTheOwnTextKeepsThatPart) {
    // 300 characters; the last 10 alone make the buffer shrink.
    std::basic_string<TypeParam> chars(290, static_cast<TypeParam>('-'));
    chars += Chars<TypeParam>("0123456789");
    XpStringT<TypeParam> text(chars.c_str());
    // The source lies in the buffer that is being replaced by a smaller one, so it must be copied
    // before the old storage goes.
    text = text.GetBuffer() + 290;
    EXPECT_EQ(text, Text<TypeParam>("0123456789"));
    text = text;
    EXPECT_EQ(text, Text<TypeParam>("0123456789"));
}

TYPED_TEST(XpStringTest, NullTextsReadAsEmpty) {
    // The cast gives the null a character pointer type, which selects the overload for raw text.
    XpStringT<TypeParam> text(static_cast<const TypeParam*>(nullptr));
    EXPECT_TRUE(text.IsEmpty());
    text = Chars<TypeParam>("ab").c_str();
    text.Append(nullptr);
    EXPECT_EQ(text, Text<TypeParam>("ab"));
    EXPECT_GT(text.Compare(nullptr), 0);
    text = static_cast<const TypeParam*>(nullptr);
    EXPECT_EQ(text.Length(), 0);
    // Even after a null was assigned, the buffer can be read and starts with the terminator.
    EXPECT_EQ(text.GetBuffer()[0], TypeParam(0));
}

TYPED_TEST(XpStringTest, DefaultStringsShareTheirThreadsEmptyBuffer) {
    XpStringT<TypeParam> first;
    XpStringT<TypeParam> second;
    EXPECT_TRUE(shareBuffer(first, second));
    const TypeParam* otherThreads = nullptr;
    // The join makes sure the address is written before it is compared. The other thread has ended
    // by then, so its pointer may be compared but not read.
    std::thread([&] { otherThreads = XpStringT<TypeParam>().GetBuffer(); }).join();
    EXPECT_NE(otherThreads, first.GetBuffer());

    // The append has to leave the common empty buffer first; writing into it would turn the
    // thread's other default strings into "x".
    first += Chars<TypeParam>("x").c_str();
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_TRUE(XpStringT<TypeParam>().IsEmpty());
}

TYPED_TEST(XpStringTest, AtAndIndexReachTheCharacters) {
    auto text = Text<TypeParam>("abc");
    EXPECT_EQ(text[1], static_cast<TypeParam>('b'));
    // At returns a reference, so this assignment changes the text in place.
    text.At(0) = static_cast<TypeParam>('x');
    EXPECT_EQ(text, Text<TypeParam>("xbc"));
    const auto& constant = text;
    EXPECT_EQ(constant.At(2), static_cast<TypeParam>('c'));
}

TYPED_TEST(XpStringTest, OperatorsCompareCharacterWise) {
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    const Case cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1}, {"", "a", -1}};
    for (const Case& c : cases) {
        const auto left = Text<TypeParam>(c.left);
        const auto right = Text<TypeParam>(c.right);
        const auto rightChars = Chars<TypeParam>(c.right);
        const auto leftChars = Chars<TypeParam>(c.left);
        // The results stand in the order ==, !=, <, <=, >, >=. For "ab" and "abc" the order is -1,
        // which gives false, true, true, true, false, false.
        const std::vector<bool> expected = {c.order == 0, c.order != 0,
                                            c.order<0, c.order <= 0, c.order> 0, c.order >= 0};
        EXPECT_EQ((std::vector<bool>{left == right, left != right,
                                     left<right, left <= right, left> right, left >= right}),
                  expected)
            << c.left << " " << c.right;
        // The operators are checked three times: string with string, string with pointer, pointer
        // with string. The pointers refer to the local texts, which have to live until the
        // comparisons are done.
        const TypeParam* r = rightChars.c_str();
        EXPECT_EQ((std::vector<bool>{left == r, left != r, left<r, left <= r, left> r, left >= r}),
                  expected)
            << c.left << " " << c.right;
        const TypeParam* l = leftChars.c_str();
        EXPECT_EQ(
            (std::vector<bool>{l == right, l != right, l<right, l <= right, l> right, l >= right}),
            expected)
            << c.left << " " << c.right;
    }
}

TYPED_TEST(XpStringTest, PlusJoinsLeftAndRight) {
    const auto left = Text<TypeParam>("ab");
    const auto right = Text<TypeParam>("cd");
    EXPECT_EQ(left + right, Text<TypeParam>("abcd"));
    EXPECT_EQ(left + Chars<TypeParam>("x").c_str(), Text<TypeParam>("abx"));
    EXPECT_EQ(Chars<TypeParam>("x").c_str() + right, Text<TypeParam>("xcd"));
    // The operands must come out of the joins as they were.
    EXPECT_EQ(left, Text<TypeParam>("ab"));
}

TEST(XpStringCaseTest, NarrowCompareNoCaseFoldsOnlyAsciiLetters) {
    const XpStringT<char> text("Hello-World");
    EXPECT_EQ(text.CompareNoCase("hELLO-world"), 0);
    // A text that is the beginning of the other sorts before it.
    EXPECT_LT(text.CompareNoCase("hello-worlds"), 0);
    EXPECT_NE(text.CompareNoCase("hello_world"), 0);
    // The second bytes, 84 and A4, differ by 0x20 just as 'A' and 'a' do. Folding that bit without
    // checking for a letter would make these two equal.
    EXPECT_NE(XpStringT<char>("\xC3\x84").CompareNoCase("\xC3\xA4"), 0); // Ä and ä
    EXPECT_NE(text.Compare("hello-world"), 0);
}

TEST(XpStringCaseTest, WideCompareNoCaseKeepsCase) {
    // Unlike the narrow form, the wide one does not fold ASCII letters either.
    EXPECT_NE(XpStringT<wchar_t>(L"A").CompareNoCase(L"a"), 0);
    EXPECT_EQ(XpStringT<wchar_t>(L"a").CompareNoCase(L"a"), 0);
}

TEST(XpStringLayoutTest, AStringIsATextPointerAndABufferPointer) {
    // A further member or a virtual function would make the object larger and fail here.
    EXPECT_EQ(sizeof(XpStringT<char>), 2 * sizeof(void*));
    EXPECT_EQ(sizeof(XpStringT<wchar_t>), 2 * sizeof(void*));
}

// Strings that share a buffer are copied, changed and dropped on several threads at once.
TEST(XpStringThreadTest, SharedBuffersSurviveConcurrentChanges) {
    const XpStringT<char> source("shared text");
    std::vector<std::thread> threads;
    std::vector<int> intact(8, 0); // not vector<bool>: its bits share words
    for (std::size_t t = 0; t < intact.size(); ++t) {
        threads.emplace_back([&source, &intact, t] {
            bool ok = true;
            for (int i = 0; i < 500; ++i) {
                // The copy shares the source's buffer until the append gives it one of its own, so
                // threads keep taking and dropping shares of one buffer. Replace then turns both
                // 't' of "text" into 'T'.
                XpStringT<char> copy = source;
                copy += "!";
                copy.Replace('t', 'T');
                ok = ok && copy == "shared TexT!";
            }
            // Each thread writes its own element, and the vector is read after the joins, so no
            // lock is needed.
            intact[t] = ok ? 1 : 0;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(intact, std::vector<int>(intact.size(), 1));
    EXPECT_EQ(source, "shared text");
}

// The text being appended lies in a buffer that another thread lets go while the append
// runs; the text is long so that the append takes a while.
TEST(XpStringThreadTest, SelfAppendOfASharedTextSurvivesTheOtherOwnerLettingGo) {
    const std::string chars(1 << 16, 'x');
    for (int i = 0; i < 50; ++i) {
        XpStringT<char> text(chars.c_str());
        auto* other = new XpStringT<char>(text);
        std::atomic<bool> ready{false};
        std::atomic<bool> go{false};
        std::thread drop([&] {
            ready = true;
            // The thread reports that it runs and then waits, so that the delete falls close to
            // the append and not before it or long after. The overlap still depends on timing,
            // hence the 50 rounds.
            while (!go) {
                std::this_thread::yield();
            }
            delete other;
        });
        while (!ready) {
            std::this_thread::yield();
        }
        go = true;
        // Both operands lie in the buffer shared with other. If the append gave up its share
        // before it had copied the characters, the delete could free them while they are being
        // read.
        text += text;
        // The thread uses ready, go and other by reference, so it must end before this round's
        // variables do.
        drop.join();
        EXPECT_EQ(text.Length(), 2 * static_cast<std::int32_t>(chars.size()));
        EXPECT_EQ(text, (chars + chars).c_str());
    }
}

} // namespace
