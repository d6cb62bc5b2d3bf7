/*
 * Checks that a capture object collects the formatted text of log calls made while it lives, one
 * string per call, and that with nested captures the innermost one alone receives the text.
 */
#include "IOLog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(IOLogTest, EachTextReachesTheSinkFormattedAndWhole) {
    IOLogCapture capture;
    IOLog("%s[%d]::%s\n", "client", 7, "start");
    // At 5000 characters, a fixed-size formatting buffer would show up as a cut text.
    IOLog("%s", std::string(5000, 'x').c_str());
    const auto texts = capture.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "client[7]::start\n");
    EXPECT_EQ(texts[1].size(), 5000u);
}

TEST(IOLogTest, EndingACaptureGivesTheEarlierSinkBack) {
    IOLogCapture outer;
    {
        IOLogCapture inner;
        IOLog("inner\n");
        EXPECT_EQ(inner.Texts(), std::vector<std::string>{"inner\n"});
    }
    IOLog("outer\n");
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"outer\n"});
}

} // namespace
