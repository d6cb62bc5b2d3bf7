#pragma once

#include "XpDateTimeSpan.h"
#include "XpString.h"

// Calendar date and time of day as an OLE Automation day count: days since 1899-12-30
// 00:00, the fraction being the time of day. Before that day the whole part counts back
// while the fraction still runs forward from midnight (-1.25 is 1899-12-29 06:00), so
// comparisons and arithmetic work on the continuous ("linear") count instead.
class XpDateTime {
public:
    enum DateFormat : std::int32_t {
        kDateShort = 0,
        kDateLong = 1
    };
    enum TimeFormat : std::int32_t {
        kTimeDefault = 0
    };

    XpDateTime();
    XpDateTime(int year, int month, int day, int hour, int minute, int second);
    // The local date and time of a POSIX time value.
    explicit XpDateTime(const long& time);
    explicit XpDateTime(double value);
    XpDateTime(const XpDateTime& other);
    virtual ~XpDateTime();

    XpDateTime& operator=(const XpDateTime& other);
    // Leaves the date unchanged when the time value has no local date.
    XpDateTime& operator=(const long& time);
    XpDateTime& operator=(double value);

    // The current local date and time to the second.
    static XpDateTime GetNow();

    bool IsValid() const;

    // Each field, or -1 for an invalid date. Month 1-12, day of week 0 (Sunday) to 6.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;
    int GetDayOfYear() const;
    bool GetDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second,
                     int& dayOfWeek) const;

    // Invalid fields keep the value and make the date invalid. Returns the new validity.
    bool SetDateTime(int year, int month, int day, int hour, int minute, int second);
    // Reads year, month, day and optionally hour, minute, second with a scanf format
    // that takes six int targets in that order.
    bool FromString(const char* text, const char* format);

    bool operator==(const XpDateTime& other) const;
    bool operator!=(const XpDateTime& other) const;
    bool operator<(const XpDateTime& other) const;
    bool operator>(const XpDateTime& other) const;
    bool operator<=(const XpDateTime& other) const;
    bool operator>=(const XpDateTime& other) const;

    XpDateTime operator+(const XpDateTimeSpan& span) const;
    XpDateTime operator-(const XpDateTimeSpan& span) const;
    XpDateTime& operator+=(const XpDateTimeSpan& span);
    XpDateTime& operator-=(const XpDateTimeSpan& span);
    XpDateTimeSpan operator-(const XpDateTime& other) const;

    bool ShiftToFoward(int hours, int minutes, int seconds);
    bool ShiftToBackward(int hours, int minutes, int seconds);

    // Seconds from other to this date; false with 0 when either date is invalid.
    bool Span(const XpDateTime& other, long long& seconds) const;

    operator double() const;
    // The POSIX time value of the date read as local time.
    operator long() const;

    // Reads the date as universal time and turns it into the system's local time.
    bool GmtToLocalTime();

    // Texts in the user's locale; empty for an invalid date.
    XpStringT<char> GetLocalizedDateString(DateFormat format) const;
    XpStringT<char> GetLocalizedTimeString(TimeFormat format, bool withSeconds) const;
    XpStringT<char> GetLocalizedDateTimeString(DateFormat dateFormat, TimeFormat timeFormat,
                                               bool withSeconds) const;

    // Names of the POSIX time locale; empty outside 0-6 or 1-12.
    static XpStringT<char> GetLocalizedWeekdayString(int weekday, bool abbreviated);
    static XpStringT<char> GetLocalizedMonthString(int month, bool abbreviated);

    static int GetTotalDays(int year, int month, int day);
    static int GetMonthDays(int year, int month);
    static bool IsLeapYear(int year);

    static constexpr double kMinValue = -657434.0;         // 0100-01-01 00:00:00
    static constexpr double kMaxValue = 2958465.999988426; // 9999-12-31 23:59:59

private:
    bool setFromFields(int year, int month, int day, int hour, int minute, int second);
    void setLinear(double linear);
    double linear() const;

    double value_;
    bool valid_;
};
