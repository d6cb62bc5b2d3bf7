/*
 * Stores a date as a double that counts days from 1899-12-30, with the time of day as the
 * fraction, and converts it to and from calendar fields. Below zero the fraction still counts away
 * from zero, so comparison and arithmetic first turn the stored value into a continuous linear
 * one, and setLinear turns it back. Reading a field rounds to whole seconds, splits off the day
 * and works out the calendar date; for an invalid date the single-field getters return -1. Unix
 * times, zones and localized text are left to the platform code.
 */
#include "XpDateTime.h"

#include <cmath>
#include <cstdio>

#include "XpDateTime_Linux.h"

namespace {

constexpr int gMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days of a common year up to the end of each month; index month - 1 gives the days before a
// month.
constexpr int gMonthDaysTotal[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// Day number (in the proleptic Gregorian count behind the fields formula) of 1899-12-30.
constexpr long kDayZero = 693959;
constexpr long long kSecondsPerDay = 86400;
// 1899-12-30 lies this many days before 1970-01-01.
constexpr long kDaysBeforeEpoch = 25569;

bool inRange(double value) {
    return value >= XpDateTime::kMinValue && value <= XpDateTime::kMaxValue;
}

// Makes time run evenly below zero: -1.25 means day -1 at 06:00, and 2 * -1 + 1.25 gives -0.75, a
// quarter day after -1. storedOf takes -0.75 back to -1.25.
double linearOf(double stored) {
    return stored >= 0 ? stored : 2 * std::ceil(stored) - stored;
}

double storedOf(double linear) {
    return linear >= 0 ? linear : 2 * std::floor(linear) - linear;
}

// Rounds down instead of towards zero, for a positive divisor: -1 second belongs to day -1, where
// plain division would give day 0.
long long floorDiv(long long value, long long divisor) {
    const long long quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// A date broken into its day (counted from 1899-12-30) and second of that day.
struct DayAndSecond {
    long long day;
    long long second;
};

// Rounds to the nearest second on the continuous time line first, so that a value just
// short of midnight reads as the next day's 00:00:00 rather than as the same day's.
DayAndSecond splitValue(double stored) {
    // A stored -1.25 becomes -64800 seconds, which splits into day -1 and second 21600, or 06:00;
    // the second is never negative.
    const long long seconds =
        static_cast<long long>(std::floor(linearOf(stored) * kSecondsPerDay + 0.5));
    const long long day = floorDiv(seconds, kSecondsPerDay);
    return {day, seconds - day * kSecondsPerDay};
}

struct Fields : XpDateFields {
    int dayOfWeek;
};

// Proleptic Gregorian date of a day counted from 1970-01-01 (days-to-civil by eras).
void civilFromDays(long long days, int& year, int& month, int& day) {
    // 719468 moves the start of the count to 0000-03-01, so that a leap day ends its counted year.
    // Day 0 becomes 719468: era 4, day of era 135080, year of era 369, day of year 306, month
    // index 10, which reads as 1970-01-01.
    days += 719468;
    const long long era = floorDiv(days, 146097);
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // Month index 0 is March, so 10 and 11 are January and February, which belong to the next
    // calendar year.
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

bool fieldsOf(double value, bool valid, Fields& fields) {
    if (!valid || !inRange(value)) {
        return false;
    }
    const DayAndSecond split = splitValue(value);
    civilFromDays(split.day - kDaysBeforeEpoch, fields.year, fields.month, fields.day);
    fields.hour = static_cast<int>(split.second / 3600);
    fields.minute = static_cast<int>(split.second / 60 % 60);
    fields.second = static_cast<int>(split.second % 60);
    // 693958 leaves 6 when divided by 7, so day 0, a Saturday, gives 6 and Sundays give 0.
    fields.dayOfWeek = static_cast<int>((split.day + 693958) % 7);
    return true;
}

// The member pointer lets one function serve all the single-field getters, including the fields
// inherited from XpDateFields.
int fieldOf(double value, bool valid, int Fields::*field) {
    Fields fields{};
    return fieldsOf(value, valid, fields) ? fields.*field : -1;
}

// The fields the platform conversions take; zeros (year 0, month 0) for an invalid date.
XpDateFields platformFieldsOf(double value, bool valid) {
    Fields fields{};
    if (!fieldsOf(value, valid, fields)) {
        return XpDateFields{};
    }
    return fields;
}

} // namespace

XpDateTime::XpDateTime() : value_(0.0), valid_(false) {}

XpDateTime::XpDateTime(int year, int month, int day, int hour, int minute, int second)
    : XpDateTime() {
    setFromFields(year, month, day, hour, minute, second);
}

// The default constructor runs first because the assignment changes nothing when the platform
// cannot convert the time; the date is then invalid.
XpDateTime::XpDateTime(const long& time) : XpDateTime() {
    *this = time;
}

XpDateTime::XpDateTime(double value) : value_(value), valid_(inRange(value)) {}

XpDateTime::XpDateTime(const XpDateTime& other) = default;

XpDateTime::~XpDateTime() = default;

XpDateTime& XpDateTime::operator=(const XpDateTime& other) = default;

XpDateTime& XpDateTime::operator=(const long& time) {
    XpDateFields local{};
    if (XpDateTimePlatform::LocalFieldsOf(time, local)) {
        setFromFields(local.year, local.month, local.day, local.hour, local.minute, local.second);
    }
    return *this;
}

XpDateTime& XpDateTime::operator=(double value) {
    value_ = value;
    valid_ = inRange(value);
    return *this;
}

XpDateTime XpDateTime::GetNow() {
    return XpDateTime(XpDateTimePlatform::CurrentTime());
}

bool XpDateTime::IsValid() const {
    return valid_;
}

bool XpDateTime::setFromFields(int year, int month, int day, int hour, int minute, int second) {
    const bool fieldsValid = year >= 100 && year <= 9998 && month >= 1 && month <= 12 && day >= 1 &&
                             day <= GetMonthDays(year, month) && hour >= 0 && hour <= 23 &&
                             minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    // Rejected fields clear valid_ but leave value_ as it was.
    if (!fieldsValid) {
        valid_ = false;
        return false;
    }
    // Counts days on a scale where 1899-12-30 is 693959. For 2000-01-01 this is 730000 + 500 - 20
    // + 5 + 0 + 1 = 730486.
    long days = year * 365L + year / 4 - year / 100 + year / 400 + gMonthDaysTotal[month - 1] + day;
    // year / 4 already counts this year's leap day, which January and February have not reached:
    // 2000-01-01 drops to 730485, which gives a value of 36526.
    if (IsLeapYear(year) && month <= 2) {
        --days;
    }
    const double timeOfDay = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before day zero the time is subtracted, as the stored form demands: 1899-12-29 06:00 is -1 -
    // 0.25 = -1.25.
    value_ = days > kDayZero - 1 ? (days - kDayZero) + timeOfDay : (days - kDayZero) - timeOfDay;
    valid_ = inRange(value_);
    return valid_;
}

bool XpDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    return setFromFields(year, month, day, hour, minute, second);
}

// The format must read ints, at most six, in the order year, month, day, hour, minute, second;
// time parts not read stay 0. With fewer than three values the date keeps its old state, whereas
// values that form no real date make it invalid.
bool XpDateTime::FromString(const char* text, const char* format) {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    const int read = std::sscanf(text != nullptr ? text : "", format != nullptr ? format : "",
                                 &year, &month, &day, &hour, &minute, &second);
    if (read < 3 || read > 6) {
        return false;
    }
    return setFromFields(year, month, day, hour, minute, second);
}

int XpDateTime::GetYear() const {
    return fieldOf(value_, valid_, &Fields::year);
}
int XpDateTime::GetMonth() const {
    return fieldOf(value_, valid_, &Fields::month);
}
int XpDateTime::GetDay() const {
    return fieldOf(value_, valid_, &Fields::day);
}
int XpDateTime::GetHour() const {
    return fieldOf(value_, valid_, &Fields::hour);
}
int XpDateTime::GetMinute() const {
    return fieldOf(value_, valid_, &Fields::minute);
}
int XpDateTime::GetSecond() const {
    return fieldOf(value_, valid_, &Fields::second);
}
int XpDateTime::GetDayOfWeek() const {
    return fieldOf(value_, valid_, &Fields::dayOfWeek);
}

int XpDateTime::GetDayOfYear() const {
    Fields fields{};
    return fieldsOf(value_, valid_, fields) ? GetTotalDays(fields.year, fields.month, fields.day)
                                            : -1;
}

bool XpDateTime::GetDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second,
                             int& dayOfWeek) const {
    Fields fields{};
    if (!fieldsOf(value_, valid_, fields)) {
        return false;
    }
    year = fields.year;
    month = fields.month;
    day = fields.day;
    hour = fields.hour;
    minute = fields.minute;
    second = fields.second;
    dayOfWeek = fields.dayOfWeek;
    return true;
}

double XpDateTime::linear() const {
    return linearOf(value_);
}

void XpDateTime::setLinear(double linear) {
    value_ = storedOf(linear);
    valid_ = inRange(value_);
}

// Goes by linear time, so -0.5 and 0.5, both 12:00 on day zero, are equal. valid_ plays no part in
// these comparisons.
bool XpDateTime::operator==(const XpDateTime& other) const {
    return linear() == other.linear();
}
bool XpDateTime::operator!=(const XpDateTime& other) const {
    return linear() != other.linear();
}
bool XpDateTime::operator<(const XpDateTime& other) const {
    return linear() < other.linear();
}
bool XpDateTime::operator>(const XpDateTime& other) const {
    return linear() > other.linear();
}
bool XpDateTime::operator<=(const XpDateTime& other) const {
    return linear() <= other.linear();
}
bool XpDateTime::operator>=(const XpDateTime& other) const {
    return linear() >= other.linear();
}

XpDateTime XpDateTime::operator+(const XpDateTimeSpan& span) const {
    XpDateTime result(*this);
    result += span;
    return result;
}

XpDateTime XpDateTime::operator-(const XpDateTimeSpan& span) const {
    XpDateTime result(*this);
    result -= span;
    return result;
}

// Adding on the linear scale keeps the crossing of day zero right: 1899-12-29 18:00 is stored as
// -1.75, linear -0.25, and half a day more gives 0.25, which is 06:00 on the 30th.
XpDateTime& XpDateTime::operator+=(const XpDateTimeSpan& span) {
    setLinear(linear() + static_cast<double>(span));
    return *this;
}

XpDateTime& XpDateTime::operator-=(const XpDateTimeSpan& span) {
    setLinear(linear() - static_cast<double>(span));
    return *this;
}

XpDateTimeSpan XpDateTime::operator-(const XpDateTime& other) const {
    return XpDateTimeSpan(linear() - other.linear());
}

bool XpDateTime::ShiftToFoward(int hours, int minutes, int seconds) {
    *this += XpDateTimeSpan(0, hours, minutes, seconds);
    return valid_;
}

bool XpDateTime::ShiftToBackward(int hours, int minutes, int seconds) {
    *this -= XpDateTimeSpan(0, hours, minutes, seconds);
    return valid_;
}

bool XpDateTime::Span(const XpDateTime& other, long long& seconds) const {
    seconds = 0;
    if (!valid_ || !other.valid_) {
        return false;
    }
    // Both sides are rounded to whole seconds before subtracting: 00:00:10 on day 1 against
    // 23:59:50 on day 0 gives 10 - 86390 + 86400 = 20.
    const DayAndSecond mine = splitValue(value_);
    const DayAndSecond theirs = splitValue(other.value_);
    seconds = (mine.second - theirs.second) + (mine.day - theirs.day) * kSecondsPerDay;
    return true;
}

XpDateTime::operator double() const {
    return value_;
}

// Takes the fields as local time. An invalid date goes in as zero fields, so test IsValid first.
XpDateTime::operator long() const {
    return XpDateTimePlatform::TimeOfLocalFields(platformFieldsOf(value_, valid_));
}

// Takes the stored fields as universal time and applies the zone on every call, so a date must be
// converted only once. An invalid date stays invalid, as setFromFields rejects what its zero
// fields turn into.
bool XpDateTime::GmtToLocalTime() {
    XpDateFields local{};
    if (!XpDateTimePlatform::LocalFieldsOfUniversal(platformFieldsOf(value_, valid_), local)) {
        valid_ = false;
        return false;
    }
    return setFromFields(local.year, local.month, local.day, local.hour, local.minute,
                         local.second);
}

// Any format but kDateShort gives the long form.
XpStringT<char> XpDateTime::GetLocalizedDateString(DateFormat format) const {
    return _XpDateTimeSub_Linux().GetLocalizedDateString(*this, format == kDateShort);
}

XpStringT<char> XpDateTime::GetLocalizedTimeString(TimeFormat, bool) const {
    return _XpDateTimeSub_Linux().GetLocalizedTimeString(*this);
}

XpStringT<char> XpDateTime::GetLocalizedDateTimeString(DateFormat, TimeFormat, bool) const {
    return _XpDateTimeSub_Linux().GetLocalizedDateTimeString(*this);
}

XpStringT<char> XpDateTime::GetLocalizedWeekdayString(int weekday, bool abbreviated) {
    if (weekday < 0 || weekday > 6) {
        return XpStringT<char>();
    }
    return XpDateTimePlatform::WeekdayName(weekday, abbreviated);
}

XpStringT<char> XpDateTime::GetLocalizedMonthString(int month, bool abbreviated) {
    if (month < 1 || month > 12) {
        return XpStringT<char>();
    }
    return XpDateTimePlatform::MonthName(month, abbreviated);
}

// 2024-03-01 gives 59 + 1 + 1 = 61. Only the month is checked, not the day.
int XpDateTime::GetTotalDays(int year, int month, int day) {
    if (month < 1 || month > 12) {
        return 0;
    }
    return gMonthDaysTotal[month - 1] + day + (month > 2 && IsLeapYear(year) ? 1 : 0);
}

int XpDateTime::GetMonthDays(int year, int month) {
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : gMonthDays[month];
}

bool XpDateTime::IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}
