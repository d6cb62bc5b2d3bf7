#pragma once

#include <cstdint>

// A signed length of time in days. A span that left its range once stays invalid until it
// is given a new value.
class XpDateTimeSpan {
public:
    XpDateTimeSpan();
    XpDateTimeSpan(int days, int hours, int minutes, int seconds);
    explicit XpDateTimeSpan(double days);
    virtual ~XpDateTimeSpan();

    XpDateTimeSpan& operator=(double days);
    void SetDateTimeSpan(int days, int hours, int minutes, int seconds);

    bool IsValid() const;
    void checkRange();

    int GetDays() const;
    int GetTotalDays() const;
    int GetTotalHours() const;
    long long GetTotalMinutes() const;
    long long GetTotalSeconds() const;
    int GetHours() const;
    int GetMinutes() const;
    int GetSeconds() const;

    operator double() const;

    bool operator==(const XpDateTimeSpan& other) const;
    bool operator!=(const XpDateTimeSpan& other) const;
    bool operator<(const XpDateTimeSpan& other) const;
    bool operator>(const XpDateTimeSpan& other) const;
    bool operator<=(const XpDateTimeSpan& other) const;
    bool operator>=(const XpDateTimeSpan& other) const;

    XpDateTimeSpan operator+(const XpDateTimeSpan& other) const;
    XpDateTimeSpan operator-(const XpDateTimeSpan& other) const;
    XpDateTimeSpan& operator+=(const XpDateTimeSpan& other);
    XpDateTimeSpan& operator-=(const XpDateTimeSpan& other);
    XpDateTimeSpan operator-() const;

    // The distance between the ends of the date range.
    static constexpr double kMaxDays = 3615899.999988426;

private:
    // Units of the value rounded by half a second away from zero, then cut toward zero.
    long long roundedTotal(double unitsPerDay) const;
    // Adds days of a span whose validity is daysValid.
    XpDateTimeSpan& combine(double days, bool daysValid);
    bool bothInvalidAndEqual(const XpDateTimeSpan& other) const;

    bool valid_;
    double value_;
};
