/*
 * Checks how KoMessage hands out arguments from its shared map. The fixture fills one map with
 * values of several types, and a table of cases asks for them by key and type through Arg,
 * expecting a value just where the requested type is the stored one. Further tests cover a message
 * without a map, two messages sharing one map, and a message that outlives the poster's own
 * reference to the map.
 */
#include "KoMessage.h"

#include <functional>
#include <string>

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

namespace {

enum Key {
    kUrl = 0,
    kCount = 1,
    kResult = 2,
    kInsideExchange = 6,
    kLine = 10,
    kMissing = 99
};

class KoMessageArgTest : public testing::Test {
protected:
    // The C++ type of the right-hand side decides what Arg can find later: 3u is stored as
    // unsigned int and -5 as int. The text is wrapped in std::string because a bare literal would
    // not be stored as one.
    KoMessageArgTest() : line_(new std::string("line")), args_(new KoMessage::ArgMap) {
        (*args_)[kUrl] = std::string("https://example.invalid/task");
        (*args_)[kCount] = 3u;
        (*args_)[kResult] = -5;
        (*args_)[kInsideExchange] = true;
        (*args_)[kLine] = line_;
    }

    XpSharedPtr<std::string> line_;
    XpSharedPtr<KoMessage::ArgMap> args_;
};

// Arg needs its type at compile time, so a row hides the typed call behind a plain yes-or-no
// function. That lets cases of different types stand in one array.
struct ArgCase {
    const char* what;
    std::function<bool(const KoMessage&)> holds;
};

// Builds a case for type T. With boost::none as expected the case holds when Arg yields nothing;
// otherwise a value must be there and be equal.
template <class T>
ArgCase Expect(const char* what, int key, const boost::optional<T>& expected) {
    return {what, [key, expected](const KoMessage& message) {
                const boost::optional<T> value = message.Arg<T>(key);
                return expected ? value && *value == *expected : !value;
            }};
}

TEST_F(KoMessageArgTest, YieldsOnlyValuesOfTheExactStoredType) {
    const std::string* line = line_.get();
    const ArgCase cases[] = {
        Expect<std::string>("string as string", kUrl, std::string("https://example.invalid/task")),
        Expect<const char*>("string as text pointer", kUrl, boost::none),
        Expect<unsigned int>("unsigned as unsigned", kCount, 3u),
        Expect<int>("unsigned as int", kCount, boost::none),
        Expect<int>("int as int", kResult, -5),
        Expect<unsigned int>("int as unsigned", kResult, boost::none),
        Expect<long>("int as long", kResult, boost::none),
        Expect<bool>("bool as bool", kInsideExchange, true),
        Expect<int>("bool as int", kInsideExchange, boost::none),
        {"shared pointer as itself",
         [line](const KoMessage& message) {
             // Compares addresses and not texts, so an equal copy of the string would fail the
             // case.
             const boost::optional<XpSharedPtr<std::string>> value =
                 message.Arg<XpSharedPtr<std::string>>(kLine);
             return value && value->get() == line;
         }},
        Expect<std::string>("shared pointer as its pointee", kLine, boost::none),
        Expect<int>("missing key", kMissing, boost::none),
        Expect<std::string>("missing key as string", kMissing, boost::none),
    };
    const KoMessage message(1, args_);
    for (const ArgCase& c : cases) {
        EXPECT_TRUE(c.holds(message)) << c.what;
    }
}

TEST(KoMessage, WithoutArgumentMapYieldsNothing) {
    const KoMessage message(777, XpSharedPtr<KoMessage::ArgMap>());
    // The keys exist in the fixture's map, but this message was given a null map, which must read
    // as having no arguments.
    EXPECT_FALSE(message.Arg<int>(kResult));
    EXPECT_FALSE(message.Arg<std::string>(kUrl));
}

TEST_F(KoMessageArgTest, MessagesShareTheirArgumentMapWithoutCopying) {
    const KoMessage first(1, args_);
    const KoMessage second(2, args_);
    (*args_)[kResult] = 8;

    // The result was changed from -5 to 8 after both messages were built, so reading 8 from both
    // shows that neither took a copy.
    EXPECT_EQ(first.GetArgs().get(), second.GetArgs().get());
    EXPECT_EQ(first.Arg<int>(kResult), 8);
    EXPECT_EQ(second.Arg<int>(kResult), 8);
    EXPECT_EQ(first.GetMessageId(), 1);
    EXPECT_EQ(second.GetMessageId(), 2);
}

TEST_F(KoMessageArgTest, KeepsItsArgumentsAfterThePosterLetsGo) {
    const KoMessage message(1, args_);
    // Drops the fixture's reference; the one held by the message has to keep the map alive.
    args_.reset();

    EXPECT_EQ(message.Arg<unsigned int>(kCount), 3u);
}

} // namespace
