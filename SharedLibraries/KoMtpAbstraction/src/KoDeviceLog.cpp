/*
 * Turns printf-style calls with a caller-chosen category into a va_list for KoLogFormatted; the
 * level is cast by its number.
 */
#include "KoDeviceLog.h"

#include "KoLogFormat.h"

#include <cstdarg>

namespace KoDeviceLog {

void Log(Level level, const char* category, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    KoLogFormatted(static_cast<KoConfiguration::LogFacilityLevel>(level), category, format,
                   arguments);
    va_end(arguments);
}

} // namespace KoDeviceLog
