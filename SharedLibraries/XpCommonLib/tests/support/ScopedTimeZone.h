#pragma once

#include <string>

// Sets TZ (and the C library's idea of the local zone) for its lifetime.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();

    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    // Offset from universal time, in hours, at the POSIX time value.
    static int OffsetHoursAt(long time);

private:
    bool hadZone_;
    std::string previous_;
};
