/*
 * Supplies the date class with the clock, time-zone conversion and localized text through the C
 * time library. Plain fields are turned into a tm and back, while mktime, timegm and localtime_r
 * do the zone work. Text for a whole date goes from date to instant to local tm, then through
 * strftime_l under the user's time locale.
 */
#include "XpDateTime_Linux.h"

#include <locale.h>
#include <time.h>

namespace {

// tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
tm brokenDown(const XpDateFields& fields) {
    tm result{};
    result.tm_year = fields.year - 1900;
    result.tm_mon = fields.month - 1;
    result.tm_mday = fields.day;
    result.tm_hour = fields.hour;
    result.tm_min = fields.minute;
    result.tm_sec = fields.second;
    return result;
}

// The values are listed in the member order of XpDateFields and must follow it.
XpDateFields fieldsOf(const tm& time) {
    return {time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
            time.tm_hour,        time.tm_min,     time.tm_sec};
}

XpStringT<char> formatName(const char* format, const tm& time) {
    char buffer[128] = {};
    strftime(buffer, sizeof buffer, format, &time);
    return XpStringT<char>(buffer);
}

// The user's time locale from the environment, whatever the process's current locale.
class UserTimeLocale {
public:
    UserTimeLocale() : locale_(newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {
        // The environment may name a locale that is not installed; the C locale then stands in.
        if (locale_ == static_cast<locale_t>(0)) {
            locale_ = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
        }
    }
    ~UserTimeLocale() {
        if (locale_ != static_cast<locale_t>(0)) {
            freelocale(locale_);
        }
    }
    // Two copies would free the same handle.
    UserTimeLocale(const UserTimeLocale&) = delete;
    UserTimeLocale& operator=(const UserTimeLocale&) = delete;

    locale_t get() const { return locale_; }

private:
    locale_t locale_;
};

// Short date, long date, long time (with the zone) in the locale's own forms.
constexpr const char* kShortDate = "%x";
constexpr const char* kLongDate = "%e %B %Y";
constexpr const char* kLongTime = "%X %Z";
constexpr const char* kShortDateLongTime = "%x %X %Z";

} // namespace

namespace XpDateTimePlatform {

long CurrentTime() {
    return time(nullptr);
}

bool LocalFieldsOf(long time, XpDateFields& fields) {
    const time_t value = time;
    tm local{};
    if (localtime_r(&value, &local) == nullptr) {
        return false;
    }
    fields = fieldsOf(local);
    return true;
}

long TimeOfLocalFields(const XpDateFields& fields) {
    tm local = brokenDown(fields);
    // -1 lets mktime work out whether daylight saving time applies; with 0, a summer time would
    // come out shifted by the saving.
    local.tm_isdst = -1;
    return mktime(&local);
}

bool LocalFieldsOfUniversal(const XpDateFields& universal, XpDateFields& local) {
    // timegm reads the fields as UTC and may normalise the tm it is given, hence the local
    // variable.
    tm time = brokenDown(universal);
    return LocalFieldsOf(timegm(&time), local);
}

XpStringT<char> WeekdayName(int weekday, bool abbreviated) {
    tm time{};
    time.tm_wday = weekday;
    return formatName(abbreviated ? "%a" : "%A", time);
}

XpStringT<char> MonthName(int month, bool abbreviated) {
    tm time{};
    time.tm_mon = month - 1;
    return formatName(abbreviated ? "%b" : "%B", time);
}

} // namespace XpDateTimePlatform

XpStringT<char> _XpDateTimeSub_Linux::GetLocalizedTimeString(const XpDateTime& date) const {
    return xpStringFromDateWithFormats(date, kLongTime);
}

XpStringT<char> _XpDateTimeSub_Linux::GetLocalizedDateString(const XpDateTime& date,
                                                             bool shortStyle) const {
    return xpStringFromDateWithFormats(date, shortStyle ? kShortDate : kLongDate);
}

XpStringT<char> _XpDateTimeSub_Linux::GetLocalizedDateTimeString(const XpDateTime& date) const {
    return xpStringFromDateWithFormats(date, kShortDateLongTime);
}

XpStringT<char> _XpDateTimeSub_Linux::xpStringFromDateWithFormats(const XpDateTime& date,
                                                                  const char* format) {
    if (!date.IsValid()) {
        return XpStringT<char>();
    }
    // The detour through an instant fills in what the six fields lack, such as the zone that %Z
    // prints.
    const time_t instant = static_cast<long>(date);
    tm local{};
    if (localtime_r(&instant, &local) == nullptr) {
        return XpStringT<char>();
    }
    const UserTimeLocale locale;
    char buffer[256] = {};
    // strftime_l returns 0 when the text does not fit, and the buffer contents are then undefined,
    // so they are not used.
    if (locale.get() == static_cast<locale_t>(0) ||
        strftime_l(buffer, sizeof buffer, format, &local, locale.get()) == 0) {
        return XpStringT<char>();
    }
    // The long date's day of month is padded with a space.
    return XpStringT<char>(buffer[0] == ' ' ? buffer + 1 : buffer);
}
