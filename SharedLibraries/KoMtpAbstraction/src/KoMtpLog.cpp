/*
 * Passes printf-style lines to KoLogFormatted under the fixed category LOGCAT_MTP, with the level
 * cast by its number.
 */
#include "KoMtpLog.h"

#include "KoLogFormat.h"
#include "KoLogger.h"

#include <cstdarg>

namespace KoMtpLog {

void Mtp(Level level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    KoLogFormatted(static_cast<KoConfiguration::LogFacilityLevel>(level), LOGCAT_MTP, format,
                   arguments);
    va_end(arguments);
}

} // namespace KoMtpLog
