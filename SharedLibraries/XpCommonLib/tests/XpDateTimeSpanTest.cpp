/*
 * Checks XpDateTimeSpan, a signed length of time kept as a number of days together with a validity
 * state. Spans are built from parts or from a day count, then read back as totals, which cover the
 * whole length, and as remainders within the next larger unit. Sums and comparisons take validity
 * into account as well as the number.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "XpDateTimeSpan.h"

namespace {

TEST(XpDateTimeSpanTest, PartsGiveTotalsAndRemainders) {
    struct Case {
        int days, hours, minutes, seconds;
        int getDays, totalDays, totalHours;
        long long totalMinutes, totalSeconds;
        int getHours, getMinutes, getSeconds;
    };
    // The parts are added up with their signs before being split again: 1 day and -1 hour is 82800
    // seconds, read as 23 hours. Totals and remainders cut toward zero, so -1 hour -30 minutes
    // gives -1 total hours, -90 total minutes and a minutes part of -30.
    const Case cases[] = {
        {0, 25, 0, 0, 1, 1, 25, 1500, 90000, 1, 0, 0},
        {0, -1, -30, 0, 0, 0, -1, -90, -5400, -1, -30, 0},
        {2, 3, 4, 5, 2, 2, 51, 3064, 183845, 3, 4, 5},
        {0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, -1},
        {1, -1, 0, 0, 0, 0, 23, 1380, 82800, 23, 0, 0},
        {0, 0, 0, 86399, 0, 0, 23, 1439, 86399, 23, 59, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.days << " " << c.hours << ":" << c.minutes << ":" << c.seconds);
        const XpDateTimeSpan span(c.days, c.hours, c.minutes, c.seconds);
        EXPECT_TRUE(span.IsValid());
        EXPECT_EQ(span.GetDays(), c.getDays);
        EXPECT_EQ(span.GetTotalDays(), c.totalDays);
        EXPECT_EQ(span.GetTotalHours(), c.totalHours);
        EXPECT_EQ(span.GetTotalMinutes(), c.totalMinutes);
        EXPECT_EQ(span.GetTotalSeconds(), c.totalSeconds);
        EXPECT_EQ(span.GetHours(), c.getHours);
        EXPECT_EQ(span.GetMinutes(), c.getMinutes);
        EXPECT_EQ(span.GetSeconds(), c.getSeconds);
    }
}

TEST(XpDateTimeSpanTest, RangeEndsAreValidAndBeyondIsNot) {
    struct Case {
        double days;
        bool valid;
    };
    // Both ends belong to the range. nextafter gives the closest double beyond an end, so even the
    // smallest step outside must be invalid.
    const Case cases[] = {
        {0.0, true},
        {XpDateTimeSpan::kMaxDays, true},
        {-XpDateTimeSpan::kMaxDays, true},
        {std::nextafter(XpDateTimeSpan::kMaxDays, 1e9), false},
        {std::nextafter(-XpDateTimeSpan::kMaxDays, -1e9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(XpDateTimeSpan(c.days).IsValid(), c.valid);
        XpDateTimeSpan assigned;
        assigned = c.days;
        EXPECT_EQ(assigned.IsValid(), c.valid);
        // The range is symmetric, so negating a span does not change whether it is valid.
        EXPECT_EQ((-XpDateTimeSpan(c.days)).IsValid(), c.valid);
    }
    EXPECT_TRUE(XpDateTimeSpan().IsValid());
    EXPECT_EQ(static_cast<double>(XpDateTimeSpan()), 0.0);
}

// Two kinds of invalid result differ in their number: valid operands whose sum leaves the range
// keep that sum, here kMaxDays + 1, while an invalid operand gives 0.
TEST(XpDateTimeSpanTest, SumsLeavingTheRangeAreInvalidAndInvalidOperandsGiveZero) {
    const XpDateTimeSpan top(XpDateTimeSpan::kMaxDays);
    const XpDateTimeSpan day(1, 0, 0, 0);
    const XpDateTimeSpan invalid(XpDateTimeSpan::kMaxDays * 2);

    const XpDateTimeSpan over = top + day;
    EXPECT_FALSE(over.IsValid());
    EXPECT_NEAR(static_cast<double>(over), XpDateTimeSpan::kMaxDays + 1, 1e-6);
    EXPECT_TRUE((top - day).IsValid());

    for (const XpDateTimeSpan& result : {day + invalid, invalid + day, day - invalid}) {
        EXPECT_FALSE(result.IsValid());
        EXPECT_EQ(static_cast<double>(result), 0.0);
    }
    XpDateTimeSpan accumulated(day);
    accumulated -= invalid;
    EXPECT_FALSE(accumulated.IsValid());
    EXPECT_EQ(static_cast<double>(accumulated), 0.0);

    // Assigning a day count in range makes an invalid span valid again, so it can be used for
    // further sums.
    accumulated = 2.0;
    accumulated += day;
    EXPECT_TRUE(accumulated.IsValid());
    EXPECT_EQ(static_cast<double>(accumulated), 3.0);
}

// A span in range stays valid, and one that was already invalid when built is not made valid by
// the check.
TEST(XpDateTimeSpanTest, CheckRangeOnlyEverInvalidates) {
    XpDateTimeSpan span(1.0);
    span.checkRange();
    EXPECT_TRUE(span.IsValid());
    XpDateTimeSpan beyond(XpDateTimeSpan::kMaxDays * 2);
    beyond.checkRange();
    EXPECT_FALSE(beyond.IsValid());
}

TEST(XpDateTimeSpanTest, ComparisonsConsultValidity) {
    const XpDateTimeSpan one(1.0);
    const XpDateTimeSpan two(2.0);
    const XpDateTimeSpan invalidA(XpDateTimeSpan::kMaxDays * 2);
    const XpDateTimeSpan invalidB(XpDateTimeSpan::kMaxDays * 2);
    const XpDateTimeSpan invalidC(XpDateTimeSpan::kMaxDays * 3);

    EXPECT_TRUE(one < two);
    EXPECT_TRUE(two > one);
    EXPECT_TRUE(one <= one);
    EXPECT_TRUE(one == XpDateTimeSpan(1.0));
    EXPECT_TRUE(one != two);

    // An ordering between a valid and an invalid span is false, even where the stored numbers
    // would make it true.
    EXPECT_FALSE(one < invalidA);
    EXPECT_FALSE(invalidA > one);
    EXPECT_FALSE(one <= invalidA);
    EXPECT_FALSE(invalidA >= one);
    // Two invalid spans with the same number are equal, and so also <= and >=. With different
    // numbers <= is false too, although 2 * kMaxDays is below 3 * kMaxDays.
    EXPECT_TRUE(invalidA == invalidB);
    EXPECT_TRUE(invalidA <= invalidB);
    EXPECT_TRUE(invalidA >= invalidB);
    EXPECT_FALSE(invalidA <= invalidC);
    EXPECT_FALSE(invalidA < invalidC);
}

} // namespace
