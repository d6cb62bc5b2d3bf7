/*
 * Checks XpDateTime, a local date and time stored as a count of days from 1899-12-30, through its
 * conversions, arithmetic, range limits, parsing and localized text. Most tests run once per time
 * zone: the fixture switches the zone before the body and drops it afterwards, so dates that
 * depend on the zone must be made inside a test. The text fixture adds a fixed locale on top of
 * that. Clock, name and calendar checks need no particular zone and stand alone. Invalid input is
 * expected to give an invalid date whose fields read as -1, not an exception.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "XpDateTime.h"
#include "support/ScopedTimeZone.h"

namespace {

// 2019-07-01 12:00:00 and 2019-01-01 12:00:00 universal time.
constexpr long kSummerNoon = 1561982400;
constexpr long kWinterNoon = 1546344000;

// Offsets are hours to add to universal time; they differ between summer and winter only where the
// zone has daylight saving.
struct Zone {
    const char* name;
    int summerOffsetHours;
    int winterOffsetHours;
};

// Every date table runs under a zone without daylight saving and one with it.
class XpDateTimeTest : public ::testing::TestWithParam<Zone> {
protected:
    void SetUp() override {
        zone_ = std::make_unique<ScopedTimeZone>(GetParam().name);
        // Without its zone data the system can fall back to universal time, and later tests would
        // fail in confusing ways. Checking both instants also proves that the daylight-saving rule
        // is loaded.
        ASSERT_EQ(ScopedTimeZone::OffsetHoursAt(kSummerNoon), GetParam().summerOffsetHours)
            << "time-zone data for " << GetParam().name << " is missing (package tzdata)";
        ASSERT_EQ(ScopedTimeZone::OffsetHoursAt(kWinterNoon), GetParam().winterOffsetHours);
    }
    void TearDown() override { zone_.reset(); }

    // A pointer, because the zone has to start in SetUp, where the parameter is read, and end in
    // TearDown.
    std::unique_ptr<ScopedTimeZone> zone_;
};

INSTANTIATE_TEST_SUITE_P(Zones, XpDateTimeTest,
                         ::testing::Values(Zone{"Asia/Tokyo", 9, 9},
                                           Zone{"America/New_York", -4, -5}),
                         [](const ::testing::TestParamInfo<Zone>& info) {
                             // Test names may not contain the slash or underscore of a zone name.
                             // Only the sign of the offset is looked at, so adding another zone
                             // needs a new name here, as names must be unique.
                             return std::string(info.param.summerOffsetHours > 0 ? "Tokyo"
                                                                                 : "NewYork");
                         });

// dayOfWeek counts from 0 for Sunday, dayOfYear from 1 for the first of January. 2019-04-18 is a
// Thursday, 4, and day 31 + 28 + 31 + 18 = 108.
struct FieldsCase {
    int year, month, day, hour, minute, second;
    double value;
    int dayOfWeek;
    int dayOfYear;
};

void expectFields(const XpDateTime& date, const FieldsCase& c) {
    EXPECT_EQ(date.GetYear(), c.year);
    EXPECT_EQ(date.GetMonth(), c.month);
    EXPECT_EQ(date.GetDay(), c.day);
    EXPECT_EQ(date.GetHour(), c.hour);
    EXPECT_EQ(date.GetMinute(), c.minute);
    EXPECT_EQ(date.GetSecond(), c.second);
    EXPECT_EQ(date.GetDayOfWeek(), c.dayOfWeek);
    EXPECT_EQ(date.GetDayOfYear(), c.dayOfYear);
}

TEST_P(XpDateTimeTest, FieldsGiveTheDayCountAndReadBack) {
    // The whole part counts days and the fraction is the time of day, also before day zero:
    // 1899-12-29 06:00 is -1.25, that is day -1 plus a quarter, not -0.75. 13:05:09 is 47109 of
    // 86400 seconds, or about 0.545243.
    const FieldsCase cases[] = {
        {2019, 4, 18, 13, 5, 9, 43573.54524305555, 4, 108},
        {1899, 12, 30, 0, 0, 0, 0.0, 6, 364},
        {1899, 12, 29, 6, 0, 0, -1.25, 5, 363},
        {1899, 12, 29, 12, 0, 0, -1.5, 5, 363},
        {1899, 12, 29, 0, 0, 0, -1.0, 5, 363},
        {1970, 1, 1, 0, 0, 0, 25569.0, 4, 1},
        {2020, 2, 29, 23, 59, 59, 43890.99998842592, 6, 60},
        {2020, 12, 31, 0, 0, 0, 44196.0, 4, 366},
        {1900, 3, 1, 0, 0, 0, 61.0, 4, 60},
        {100, 1, 1, 0, 0, 0, XpDateTime::kMinValue, 5, 1},
        {9998, 12, 31, 23, 59, 59, 2958100.999988426, 4, 365},
    };
    for (const FieldsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                        << ":" << c.minute << ":" << c.second);
        const XpDateTime date(c.year, c.month, c.day, c.hour, c.minute, c.second);
        ASSERT_TRUE(date.IsValid());
        EXPECT_NEAR(static_cast<double>(date), c.value, 1e-9);
        expectFields(date, c);
        // Builds the date from the number instead of the fields. The listed values are rounded
        // decimals, so reading them back depends on rounding to the nearest second.
        expectFields(XpDateTime(c.value), c);

        int year, month, day, hour, minute, second, dayOfWeek;
        ASSERT_TRUE(date.GetDateTime(year, month, day, hour, minute, second, dayOfWeek));
        // Packs the fields into one number, such as 20190418, so that one comparison covers the
        // three of them.
        EXPECT_EQ(year * 10000 + month * 100 + day, c.year * 10000 + c.month * 100 + c.day);
        EXPECT_EQ(hour * 3600 + minute * 60 + second, c.hour * 3600 + c.minute * 60 + c.second);
        EXPECT_EQ(dayOfWeek, c.dayOfWeek);
    }
}

// Before day zero a later time of day makes the number smaller: midnight is -1.0 and noon is -1.5.
// Comparing the raw numbers would reverse the order within such a day, and subtracting them would
// give -1.5 - (-1.25) = -0.25 where 0.25 is right.
TEST_P(XpDateTimeTest, NegativeValuesOrderByTimeOfDayNotByMagnitude) {
    const XpDateTime midnight(1899, 12, 29, 0, 0, 0); // -1.0
    const XpDateTime morning(1899, 12, 29, 6, 0, 0);  // -1.25
    const XpDateTime noon(1899, 12, 29, 12, 0, 0);    // -1.5
    const XpDateTime dayZero(1899, 12, 30, 0, 0, 0);  //  0.0
    EXPECT_LT(midnight, morning);
    EXPECT_LT(morning, noon);
    EXPECT_LT(noon, dayZero);
    EXPECT_GT(morning, midnight);
    EXPECT_LE(morning, XpDateTime(-1.25));
    EXPECT_GE(morning, XpDateTime(-1.25));
    EXPECT_NEAR(static_cast<double>(noon - morning), 0.25, 1e-12);
    EXPECT_NEAR(static_cast<double>(dayZero - noon), 0.5, 1e-12);
}

// 18:00 on day -1 is stored as -1.75 but lies at -0.25 on a continuous time line. Adding half a
// day there gives 0.25, 06:00 on the 30th; adding to the stored number would give -1.25, which is
// 06:00 on the 29th.
TEST_P(XpDateTimeTest, ArithmeticCrossesDayZeroOnTheTimeLine) {
    const XpDateTime evening(1899, 12, 29, 18, 0, 0);
    const XpDateTime next = evening + XpDateTimeSpan(0, 12, 0, 0);
    EXPECT_NEAR(static_cast<double>(next), 0.25, 1e-12);
    EXPECT_EQ(next.GetDay(), 30);
    EXPECT_EQ(next.GetHour(), 6);
    const XpDateTime back = next - XpDateTimeSpan(0, 12, 0, 0);
    EXPECT_NEAR(static_cast<double>(back), -1.75, 1e-12);
    EXPECT_EQ(back.GetDay(), 29);
    EXPECT_EQ(back.GetHour(), 18);
}

// Covers the end of February in a common and a leap year and the end of December. The odd time of
// 13:05:09 would show a second lost to rounding in the sum.
TEST_P(XpDateTimeTest, AddingADayKeepsTheTimeAndRollsMonthAndYear) {
    struct Case {
        XpDateTime from;
        int year, month, day;
    };
    const Case cases[] = {
        {XpDateTime(2019, 4, 18, 13, 5, 9), 2019, 4, 19},
        {XpDateTime(2019, 2, 28, 13, 5, 9), 2019, 3, 1},
        {XpDateTime(2020, 2, 28, 13, 5, 9), 2020, 2, 29},
        {XpDateTime(2019, 12, 31, 13, 5, 9), 2020, 1, 1},
    };
    for (const Case& c : cases) {
        const XpDateTime next = c.from + XpDateTimeSpan(1, 0, 0, 0);
        SCOPED_TRACE(static_cast<double>(c.from));
        EXPECT_TRUE(next.IsValid());
        EXPECT_EQ(next.GetYear(), c.year);
        EXPECT_EQ(next.GetMonth(), c.month);
        EXPECT_EQ(next.GetDay(), c.day);
        EXPECT_EQ(next.GetHour(), 13);
        EXPECT_EQ(next.GetMinute(), 5);
        EXPECT_EQ(next.GetSecond(), 9);
    }
}

TEST_P(XpDateTimeTest, InvalidFieldsGiveAnInvalidDate) {
    struct Case {
        int year, month, day, hour, minute, second;
    };
    // Building from fields accepts years 100 to 9998, so 99 and 9999 are both refused, although a
    // plain day count may reach into 9999. Fields are not carried over: hour 24 or second 60 is an
    // error, not the next day or minute.
    const Case cases[] = {
        {2019, 2, 29, 0, 0, 0}, {99, 1, 1, 0, 0, 0},    {9999, 1, 1, 0, 0, 0},
        {2019, 0, 1, 0, 0, 0},  {2019, 13, 1, 0, 0, 0}, {2019, 4, 0, 0, 0, 0},
        {2019, 4, 31, 0, 0, 0}, {2019, 4, 1, 24, 0, 0}, {2019, 4, 1, 0, 60, 0},
        {2019, 4, 1, 0, 0, 60}, {2019, 4, 1, -1, 0, 0}, {1900, 2, 29, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                        << ":" << c.minute << ":" << c.second);
        const XpDateTime date(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_FALSE(date.IsValid());
        EXPECT_EQ(static_cast<double>(date), 0.0);
        EXPECT_EQ(date.GetYear(), -1);
        EXPECT_EQ(date.GetDayOfWeek(), -1);
        EXPECT_EQ(date.GetDayOfYear(), -1);
        // 7 is a marker: a failed GetDateTime must leave the caller's year as it was.
        int year = 7, month, day, hour, minute, second, dayOfWeek;
        EXPECT_FALSE(date.GetDateTime(year, month, day, hour, minute, second, dayOfWeek));
        EXPECT_EQ(year, 7);
    }
    EXPECT_TRUE(XpDateTime(2020, 2, 29, 0, 0, 0).IsValid());
    // A date built without arguments is invalid, unlike a default XpDateTimeSpan, which is a valid
    // zero.
    EXPECT_FALSE(XpDateTime().IsValid());
}

// Unlike the constructor, which ends at 0, a failed SetDateTime keeps the old number and only
// marks the date invalid. The getters then return -1, so the old value shows only through the
// conversion to double. A later valid call makes the date usable again.
TEST_P(XpDateTimeTest, SetDateTimeWithInvalidFieldsKeepsTheValue) {
    XpDateTime date(2019, 4, 18, 13, 5, 9);
    const double before = static_cast<double>(date);
    EXPECT_FALSE(date.SetDateTime(2019, 2, 29, 0, 0, 0));
    EXPECT_FALSE(date.IsValid());
    EXPECT_EQ(static_cast<double>(date), before);
    EXPECT_EQ(date.GetYear(), -1);
    EXPECT_TRUE(date.SetDateTime(2020, 2, 29, 0, 0, 0));
    EXPECT_EQ(date.GetDay(), 29);
}

TEST_P(XpDateTimeTest, ValuesOutsideTheRangeAreInvalid) {
    EXPECT_TRUE(XpDateTime(XpDateTime::kMinValue).IsValid());
    EXPECT_TRUE(XpDateTime(XpDateTime::kMaxValue).IsValid());
    // nextafter steps to the closest double outside the range, so the limits are tested without
    // any margin.
    EXPECT_FALSE(XpDateTime(std::nextafter(XpDateTime::kMinValue, -1e9)).IsValid());
    EXPECT_FALSE(XpDateTime(std::nextafter(XpDateTime::kMaxValue, 1e9)).IsValid());

    const XpDateTime last(XpDateTime::kMaxValue);
    EXPECT_EQ(last.GetYear(), 9999);
    EXPECT_EQ(last.GetMonth(), 12);
    EXPECT_EQ(last.GetDay(), 31);
    EXPECT_EQ(last.GetHour() * 3600 + last.GetMinute() * 60 + last.GetSecond(), 86399);

    // The last second of 9999 is reached by adding 365 days, because the field constructor refuses
    // that year. One second more leaves the range and makes the date invalid.
    XpDateTime date(9998, 12, 31, 23, 59, 59);
    date += XpDateTimeSpan(365, 0, 0, 0);
    EXPECT_TRUE(date.IsValid());
    EXPECT_EQ(date.GetYear(), 9999);
    date += XpDateTimeSpan(0, 0, 0, 1);
    EXPECT_FALSE(date.IsValid());
    EXPECT_EQ(date.GetYear(), -1);

    XpDateTime first(100, 1, 1, 0, 0, 0);
    // 100-01-01 00:00:00 is the lowest date, so one second back must fail.
    EXPECT_FALSE(first.ShiftToBackward(0, 0, 1));
    XpDateTime again(100, 1, 1, 0, 0, 0);
    // The arguments are hours, minutes and seconds, and hours may exceed a day: 25 hours from
    // midnight is 01:00 on the 2nd.
    EXPECT_TRUE(again.ShiftToFoward(25, 0, 0));
    EXPECT_EQ(again.GetDay(), 2);
    EXPECT_EQ(again.GetHour(), 1);
}

// The span's limit has to match the full distance between the date limits, or subtracting two
// valid dates could give an invalid span. The reversed difference checks the same for the negative
// end.
TEST_P(XpDateTimeTest, DifferenceOfTheRangeEndsIsTheLargestSpan) {
    const XpDateTimeSpan whole =
        XpDateTime(XpDateTime::kMaxValue) - XpDateTime(XpDateTime::kMinValue);
    EXPECT_TRUE(whole.IsValid());
    EXPECT_NEAR(static_cast<double>(whole), XpDateTimeSpan::kMaxDays, 1e-6);
    EXPECT_TRUE((XpDateTime(XpDateTime::kMinValue) - XpDateTime(XpDateTime::kMaxValue)).IsValid());
}

// The result is this date minus the argument, so an earlier date gives a negative count: one day
// and one second is -86401.
TEST_P(XpDateTimeTest, SpanCountsSecondsAcrossDaysAndRefusesInvalidDates) {
    long long seconds = -1;
    EXPECT_TRUE(XpDateTime(2019, 4, 18, 0, 1, 30).Span(XpDateTime(2019, 4, 18, 0, 0, 0), seconds));
    EXPECT_EQ(seconds, 90);
    EXPECT_TRUE(XpDateTime(2019, 4, 17, 0, 0, 0).Span(XpDateTime(2019, 4, 18, 0, 0, 1), seconds));
    EXPECT_EQ(seconds, -86401);
    // These are stored as 0.25 and -1.25. Subtracting the numbers would give 1.5 days, or 129600
    // seconds, where the real distance is one day.
    EXPECT_TRUE(XpDateTime(1899, 12, 30, 6, 0, 0).Span(XpDateTime(1899, 12, 29, 6, 0, 0), seconds));
    EXPECT_EQ(seconds, 86400);

    // The count is preset to -1 so that the 0 written on failure can be told from an untouched
    // variable.
    seconds = -1;
    EXPECT_FALSE(XpDateTime().Span(XpDateTime(2019, 4, 18, 0, 0, 0), seconds));
    EXPECT_EQ(seconds, 0);
    seconds = -1;
    EXPECT_FALSE(XpDateTime(2019, 4, 18, 0, 0, 0).Span(XpDateTime(2019, 2, 29, 0, 0, 0), seconds));
    EXPECT_EQ(seconds, 0);
}

// Fields are rounded to the nearest second before they are split, and the carry goes through to
// the day. The first value is about 0.0009 seconds short of midnight and reads as 00:00:00 on the
// 19th, not as second 60 or hour 24 on the 18th.
TEST_P(XpDateTimeTest, AValueJustShortOfMidnightReadsAsTheNextDay) {
    const XpDateTime late(43573.99999999);
    EXPECT_EQ(late.GetDay(), 19);
    EXPECT_EQ(late.GetHour(), 0);
    EXPECT_EQ(late.GetSecond(), 0);
    // The carry must also work before day zero, where the fraction runs the other way: this one
    // moves up to day 0.
    const XpDateTime earlyNegative(-1.99999999); // 1899-12-29 23:59:59.999
    EXPECT_EQ(earlyNegative.GetDay(), 30);
    EXPECT_EQ(earlyNegative.GetHour(), 0);
    // 0.4 of a second is below half, so it rounds down to 12:00:00.
    const XpDateTime halfSecond(0.5 + 0.4 / 86400);
    EXPECT_EQ(halfSecond.GetHour(), 12);
    EXPECT_EQ(halfSecond.GetSecond(), 0);
}

// At least year, month and day must be read; missing time fields count as 0. If too few fields are
// found, or they form no real date such as 2019/02/29, the result is false and the number stays at
// 2000-01-01.
TEST_P(XpDateTimeTest, FromStringReadsThreeToSixFields) {
    struct Case {
        const char* text;
        const char* format;
        bool read;
        double value;
    };
    const double before = static_cast<double>(XpDateTime(2000, 1, 1, 0, 0, 0));
    const Case cases[] = {
        {"2019/04/18", "%d/%d/%d", true, static_cast<double>(XpDateTime(2019, 4, 18, 0, 0, 0))},
        {"2019-04-18 13:05:09", "%d-%d-%d %d:%d:%d", true, 43573.54524305555},
        {"2019-04-18 13", "%d-%d-%d %d", true,
         static_cast<double>(XpDateTime(2019, 4, 18, 13, 0, 0))},
        {"2019/04", "%d/%d/%d", false, before},
        {"", "%d/%d/%d", false, before},
        {"2019/02/29", "%d/%d/%d", false, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        XpDateTime date(2000, 1, 1, 0, 0, 0);
        EXPECT_EQ(date.FromString(c.text, c.format), c.read);
        EXPECT_NEAR(static_cast<double>(date), c.value, 1e-9);
    }
    XpDateTime date(2000, 1, 1, 0, 0, 0);
    EXPECT_FALSE(date.FromString(nullptr, "%d/%d/%d"));
}

// A long is taken as seconds of universal time and shown in the local zone, while the other
// constructors take local values as they are.
TEST_P(XpDateTimeTest, TimeValuesConvertToLocalFieldsAndBack) {
    for (const long instant : {kSummerNoon, kWinterNoon}) {
        SCOPED_TRACE(instant);
        const XpDateTime date(instant);
        ASSERT_TRUE(date.IsValid());
        // Adding 24 before the remainder keeps the hour from going negative for zones west of
        // Greenwich. For New York in summer it is (12 - 4 + 24) % 24 = 8, for Tokyo 21.
        EXPECT_EQ(date.GetHour(), (12 + ScopedTimeZone::OffsetHoursAt(instant) + 24) % 24);
        EXPECT_EQ(date.GetMinute(), 0);
        // Summer dates come back without the daylight-saving hour lost.
        EXPECT_EQ(static_cast<long>(date), instant);
    }
    XpDateTime date(2019, 4, 18, 13, 5, 9);
    date = kSummerNoon;
    EXPECT_EQ(date.GetMonth(), 7);
}

// The fields are first read as universal time, then moved by the offset valid on that date: 12:00
// becomes 08:00 in New York in July but 07:00 in January. The expected date comes from the
// matching time value.
TEST_P(XpDateTimeTest, UniversalTimeBecomesLocalTime) {
    struct Case {
        XpDateTime universal;
        long instant;
    };
    const Case cases[] = {{XpDateTime(2019, 7, 1, 12, 0, 0), kSummerNoon},
                          {XpDateTime(2019, 1, 1, 12, 0, 0), kWinterNoon}};
    for (const Case& c : cases) {
        XpDateTime date = c.universal;
        EXPECT_TRUE(date.GmtToLocalTime());
        EXPECT_EQ(date, XpDateTime(c.instant));
    }
    XpDateTime invalid;
    EXPECT_FALSE(invalid.GmtToLocalTime());
    EXPECT_FALSE(invalid.IsValid());
}

TEST_P(XpDateTimeTest, NowIsTheLocalTimeOfTheClock) {
    const XpDateTime now = XpDateTime::GetNow();
    // Read after now, so the difference cannot be negative; up to 2 seconds are allowed for the
    // time between the two readings.
    const XpDateTime clock(static_cast<long>(time(nullptr)));
    ASSERT_TRUE(now.IsValid());
    long long seconds = 0;
    ASSERT_TRUE(clock.Span(now, seconds));
    EXPECT_GE(seconds, 0);
    EXPECT_LE(seconds, 2);
}

// Localized texts in the C locale, where the long time is "%H:%M:%S" and the zone.
class XpDateTimeTextTest : public XpDateTimeTest {
protected:
    void SetUp() override {
        XpDateTimeTest::SetUp();
        // getenv returns a pointer into the environment that setenv may invalidate, so the text is
        // copied before the variable is changed. hadLocale_ keeps a variable that was not set
        // apart from one set to empty text, which TearDown must restore differently.
        const char* previous = getenv("LC_ALL");
        hadLocale_ = previous != nullptr;
        previousLocale_ = previous != nullptr ? previous : "";
        setenv("LC_ALL", "C", 1);
    }
    void TearDown() override {
        if (hadLocale_) {
            setenv("LC_ALL", previousLocale_.c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
        // Undone in reverse order of SetUp: the locale first, then the zone.
        XpDateTimeTest::TearDown();
    }

    bool hadLocale_ = false;
    std::string previousLocale_;
};

// Parameters given to the base fixture's suite do not carry over to a derived one, so the zones
// have to be listed again.
INSTANTIATE_TEST_SUITE_P(Zones, XpDateTimeTextTest,
                         ::testing::Values(Zone{"Asia/Tokyo", 9, 9},
                                           Zone{"America/New_York", -4, -5}),
                         [](const ::testing::TestParamInfo<Zone>& info) {
                             return std::string(info.param.summerOffsetHours > 0 ? "Tokyo"
                                                                                 : "NewYork");
                         });

TEST_P(XpDateTimeTextTest, TextsShowTheLocalFieldsAsGiven) {
    const XpDateTime summer(2019, 7, 1, 13, 5, 9);
    // The returned string is a temporary that ends with this statement, so its text is copied into
    // a std::string.
    const std::string time =
        summer.GetLocalizedTimeString(XpDateTime::kTimeDefault, false).GetBuffer();
    // The abbreviation has to fit the date shown, not today: a July date in New York gives EDT
    // even when the test runs in winter.
    const std::string zone = GetParam().summerOffsetHours > 0 ? "JST" : "EDT";
    EXPECT_EQ(time, "13:05:09 " + zone);
    EXPECT_STREQ(summer.GetLocalizedDateString(XpDateTime::kDateShort).GetBuffer(), "07/01/19");
    EXPECT_STREQ(summer.GetLocalizedDateString(XpDateTime::kDateLong).GetBuffer(), "1 July 2019");
    // With true as the last argument the date comes out in the short form, although kDateLong is
    // asked for.
    const XpStringT<char> both =
        summer.GetLocalizedDateTimeString(XpDateTime::kDateLong, XpDateTime::kTimeDefault, true);
    EXPECT_EQ(std::string(both.GetBuffer()), "07/01/19 13:05:09 " + zone);
}

TEST_P(XpDateTimeTextTest, InvalidDatesHaveNoText) {
    const XpDateTime invalid(2019, 2, 29, 0, 0, 0);
    EXPECT_TRUE(invalid.GetLocalizedTimeString(XpDateTime::kTimeDefault, false).IsEmpty());
    EXPECT_TRUE(invalid.GetLocalizedDateString(XpDateTime::kDateShort).IsEmpty());
    EXPECT_TRUE(
        invalid.GetLocalizedDateTimeString(XpDateTime::kDateShort, XpDateTime::kTimeDefault, false)
            .IsEmpty());
}

// Converting a time through a buffer shared by threads could mix up the fields of two calls. Four
// threads taking the time together would then see an invalid date or a wrong year.
TEST(XpDateTimeClockTest, ManyThreadsTakeTheTimeAtOnce) {
    std::vector<std::future<bool>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(std::async(std::launch::async, [] {
            bool valid = true;
            for (int n = 0; n < 1000; ++n) {
                const XpDateTime now = XpDateTime::GetNow();
                // Once false it stays false, so one bad reading among the thousand is still
                // reported through the future.
                valid = valid && now.IsValid() && now.GetYear() >= 2019;
            }
            return valid;
        }));
    }
    for (std::future<bool>& thread : threads) {
        EXPECT_TRUE(thread.get());
    }
}

TEST(XpDateTimeNamesTest, WeekdayAndMonthNamesOfTheTimeLocale) {
    struct Case {
        XpStringT<char> name;
        const char* expected;
    };
    // Weekdays run from 0 for Sunday to 6, months from 1 to 12, and true selects the short name.
    // Numbers just outside these ranges give an empty text.
    const Case cases[] = {
        {XpDateTime::GetLocalizedWeekdayString(0, false), "Sunday"},
        {XpDateTime::GetLocalizedWeekdayString(6, true), "Sat"},
        {XpDateTime::GetLocalizedWeekdayString(7, false), ""},
        {XpDateTime::GetLocalizedWeekdayString(-1, true), ""},
        {XpDateTime::GetLocalizedMonthString(1, true), "Jan"},
        {XpDateTime::GetLocalizedMonthString(12, false), "December"},
        {XpDateTime::GetLocalizedMonthString(0, true), ""},
        {XpDateTime::GetLocalizedMonthString(13, false), ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.name.GetBuffer(), c.expected);
    }
}

// GetTotalDays gives the day within the year, so 1 March is 31 + 29 + 1 = 61 in 2020 and 60 in
// 2019. A month outside 1 to 12 has 0 days.
TEST(XpDateTimeCalendarTest, MonthLengthsDayOfYearAndLeapYears) {
    EXPECT_EQ(XpDateTime::GetMonthDays(1900, 2), 28);
    EXPECT_EQ(XpDateTime::GetMonthDays(2000, 2), 29);
    EXPECT_EQ(XpDateTime::GetMonthDays(2019, 4), 30);
    EXPECT_EQ(XpDateTime::GetMonthDays(2019, 0), 0);
    EXPECT_EQ(XpDateTime::GetMonthDays(2019, 13), 0);
    EXPECT_EQ(XpDateTime::GetTotalDays(2020, 3, 1), 61);
    EXPECT_EQ(XpDateTime::GetTotalDays(2019, 3, 1), 60);
    EXPECT_EQ(XpDateTime::GetTotalDays(2019, 1, 1), 1);
    // Century years are leap only when divisible by 400, so 1900 is not and 2000 is. The same rule
    // is applied to early years such as 400 and 1500.
    const struct {
        int year;
        bool leap;
    } years[] = {{1900, false}, {2000, true},  {2019, false},
                 {2020, true},  {1500, false}, {400, true}};
    for (const auto& y : years) {
        EXPECT_EQ(XpDateTime::IsLeapYear(y.year), y.leap) << y.year;
    }
}

} // namespace
