/*
 * Keeps a length of time as a double of days, with a flag that tells whether it lies within
 * kMaxDays either way. Addition and subtraction pass through combine, which lets an invalid
 * operand spoil the result. The totals are derived from the stored value, and hours, minutes and
 * seconds are remainders of those totals.
 */
#include "XpDateTimeSpan.h"

#include <cmath>

namespace {

constexpr double kHalfSecond = 1.0 / 172800.0;

bool inRange(double days) {
    return days >= -XpDateTimeSpan::kMaxDays && days <= XpDateTimeSpan::kMaxDays;
}

// Parts may be negative or exceed their usual range: 36 hours give 1.5 days. The double divisors
// keep fractions that integer division would drop.
double fromParts(int days, int hours, int minutes, int seconds) {
    return days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0;
}

} // namespace

XpDateTimeSpan::XpDateTimeSpan() : valid_(true), value_(0.0) {}

XpDateTimeSpan::XpDateTimeSpan(int days, int hours, int minutes, int seconds)
    : XpDateTimeSpan(fromParts(days, hours, minutes, seconds)) {}

XpDateTimeSpan::XpDateTimeSpan(double days) : valid_(inRange(days)), value_(days) {}

XpDateTimeSpan::~XpDateTimeSpan() = default;

XpDateTimeSpan& XpDateTimeSpan::operator=(double days) {
    value_ = days;
    valid_ = inRange(days);
    return *this;
}

void XpDateTimeSpan::SetDateTimeSpan(int days, int hours, int minutes, int seconds) {
    *this = fromParts(days, hours, minutes, seconds);
}

bool XpDateTimeSpan::IsValid() const {
    return valid_;
}

void XpDateTimeSpan::checkRange() {
    if (!inRange(value_)) {
        valid_ = false;
    }
}

// Half a second is added away from zero before cutting off, so a binary fraction just under a
// whole unit is not lost. For 90 minutes, 0.0625 days, hours come to about 1.5001 and become 1,
// minutes to about 90.008 and become 90.
long long XpDateTimeSpan::roundedTotal(double unitsPerDay) const {
    const double rounded = value_ + (value_ < 0 ? -kHalfSecond : kHalfSecond);
    return static_cast<long long>(std::trunc(rounded * unitsPerDay));
}

int XpDateTimeSpan::GetDays() const {
    return static_cast<int>(std::trunc(value_));
}
int XpDateTimeSpan::GetTotalDays() const {
    return static_cast<int>(roundedTotal(1.0));
}
int XpDateTimeSpan::GetTotalHours() const {
    return static_cast<int>(roundedTotal(24.0));
}
long long XpDateTimeSpan::GetTotalMinutes() const {
    return roundedTotal(1440.0);
}
long long XpDateTimeSpan::GetTotalSeconds() const {
    return roundedTotal(86400.0);
}
// The remainder has the sign of the total: minus 90 minutes gives -1 here and -30 from GetMinutes.
int XpDateTimeSpan::GetHours() const {
    return GetTotalHours() % 24;
}
int XpDateTimeSpan::GetMinutes() const {
    return static_cast<int>(GetTotalMinutes() % 60);
}
int XpDateTimeSpan::GetSeconds() const {
    return static_cast<int>(GetTotalSeconds() % 60);
}

XpDateTimeSpan::operator double() const {
    return value_;
}

bool XpDateTimeSpan::operator==(const XpDateTimeSpan& other) const {
    return valid_ == other.valid_ && value_ == other.value_;
}

bool XpDateTimeSpan::operator!=(const XpDateTimeSpan& other) const {
    return !(*this == other);
}

// An invalid span is neither less nor greater than another; only <= and >= can hold, between two
// invalid ones with equal values.
bool XpDateTimeSpan::operator<(const XpDateTimeSpan& other) const {
    return valid_ && other.valid_ && value_ < other.value_;
}

bool XpDateTimeSpan::operator>(const XpDateTimeSpan& other) const {
    return valid_ && other.valid_ && value_ > other.value_;
}

bool XpDateTimeSpan::operator<=(const XpDateTimeSpan& other) const {
    return (valid_ && other.valid_ && value_ <= other.value_) || bothInvalidAndEqual(other);
}

bool XpDateTimeSpan::operator>=(const XpDateTimeSpan& other) const {
    return (valid_ && other.valid_ && value_ >= other.value_) || bothInvalidAndEqual(other);
}

bool XpDateTimeSpan::bothInvalidAndEqual(const XpDateTimeSpan& other) const {
    return !valid_ && !other.valid_ && value_ == other.value_;
}

XpDateTimeSpan XpDateTimeSpan::operator+(const XpDateTimeSpan& other) const {
    XpDateTimeSpan result(*this);
    result += other;
    return result;
}

XpDateTimeSpan XpDateTimeSpan::operator-(const XpDateTimeSpan& other) const {
    XpDateTimeSpan result(*this);
    result -= other;
    return result;
}

XpDateTimeSpan& XpDateTimeSpan::operator+=(const XpDateTimeSpan& other) {
    return combine(other.value_, other.valid_);
}

XpDateTimeSpan& XpDateTimeSpan::operator-=(const XpDateTimeSpan& other) {
    return combine(-other.value_, other.valid_);
}

// An invalid operand resets the value to 0.0, so such results compare equal to each other. A sum
// of valid spans goes through operator=(double), which checks the range again and keeps the value
// even when it is outside.
XpDateTimeSpan& XpDateTimeSpan::combine(double days, bool daysValid) {
    if (!valid_ || !daysValid) {
        valid_ = false;
        value_ = 0.0;
        return *this;
    }
    return *this = value_ + days;
}

XpDateTimeSpan XpDateTimeSpan::operator-() const {
    return XpDateTimeSpan(-value_);
}
