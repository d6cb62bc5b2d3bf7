#pragma once

#include "XpDateTime.h"

// Calendar fields as the platform's time functions take and give them; month 1-12.
struct XpDateFields {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// The platform's clock, time zone and locale, for XpDateTime.
namespace XpDateTimePlatform {

long CurrentTime();
// The local fields of a POSIX time value; false when it has none.
bool LocalFieldsOf(long time, XpDateFields& fields);
// The POSIX time value of local fields; the platform decides whether daylight saving
// applies, so a summer date is not an hour off.
long TimeOfLocalFields(const XpDateFields& fields);
// Local fields of the instant that the fields name in universal time.
bool LocalFieldsOfUniversal(const XpDateFields& universal, XpDateFields& local);

XpStringT<char> WeekdayName(int weekday, bool abbreviated);
XpStringT<char> MonthName(int month, bool abbreviated);

} // namespace XpDateTimePlatform

// Localized texts of a date in the user's locale and time zone; the date's fields are
// local time.
class _XpDateTimeSub_Linux {
public:
    XpStringT<char> GetLocalizedTimeString(const XpDateTime& date) const;
    XpStringT<char> GetLocalizedDateString(const XpDateTime& date, bool shortStyle) const;
    XpStringT<char> GetLocalizedDateTimeString(const XpDateTime& date) const;

private:
    static XpStringT<char> xpStringFromDateWithFormats(const XpDateTime& date, const char* format);
};
