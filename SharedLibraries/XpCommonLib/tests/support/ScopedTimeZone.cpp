/*
 * Sets the process's TZ variable for the object's lifetime and then restores it, calling tzset
 * after each change so that the C library takes it up.
 */
#include "ScopedTimeZone.h"

#include <stdlib.h>
#include <time.h>

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    const char* previous = getenv("TZ");
    // An unset variable is remembered apart from an empty one, so the destructor can unset it
    // again.
    hadZone_ = previous != nullptr;
    previous_ = previous != nullptr ? previous : "";
    setenv("TZ", zone, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (hadZone_) {
        setenv("TZ", previous_.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

int ScopedTimeZone::OffsetHoursAt(long time) {
    const time_t value = time;
    tm local{};
    localtime_r(&value, &local);
    // The offset is in seconds east of UTC; 19800 gives 5, as the half hour is cut off.
    return static_cast<int>(local.tm_gmtoff / 3600);
}
