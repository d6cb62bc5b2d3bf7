#pragma once

// The device access layer's log lines under a category ("MTP", "ModeSwitch", "USB"); texts
// are finished here with printf rules.
namespace KoDeviceLog {

enum Level {
    kError = 1,
    kWarning = 2,
    kInfo = 3,
};

void Log(Level level, const char* category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace KoDeviceLog
