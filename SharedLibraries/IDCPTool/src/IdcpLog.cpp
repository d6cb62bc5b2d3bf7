/*
 * Forwards printf-style messages to the logger at error or warning level, all under LOGCAT_IDCP,
 * with each va_start matched by a va_end in the same function.
 */
#include "IdcpLog.h"

#include <cstdarg>

#include "KoLogFormat.h"
#include "KoLogger.h"

namespace IdcpLog {

void Error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    KoLogFormatted(KoConfiguration::LOG_LEVEL_ERROR, LOGCAT_IDCP, format, arguments);
    va_end(arguments);
}

void Warning(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    KoLogFormatted(KoConfiguration::LOG_LEVEL_WARNING, LOGCAT_IDCP, format, arguments);
    va_end(arguments);
}

} // namespace IdcpLog
