/*
 * Passes the core's log lines to the logger under fixed categories. Core and Mtp collect their
 * variable arguments and share logIn. Idcp goes to KoLogger directly, so a percent sign in its
 * text is not taken for a format here.
 */
#include "KoCoreLog.h"

#include <cstdarg>

#include "KoLogFormat.h"
#include "KoLogger.h"
#include "KoSingleton.h"

namespace KoCoreLog {

namespace {

// The cast needs Level and LogFacilityLevel to use the same numbers.
void logIn(const char* category, Level level, const char* format, va_list arguments) {
    KoLogFormatted(static_cast<KoConfiguration::LogFacilityLevel>(level), category, format,
                   arguments);
}

} // namespace

void Core(Level level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    logIn(LOGCAT_CORE, level, format, arguments);
    va_end(arguments);
}

void Mtp(Level level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    logIn(LOGCAT_MTP, level, format, arguments);
    va_end(arguments);
}

void Idcp(Level level, const XpStringT<char>& text) {
    KoSingleton<KoLogger>::GetInstance()->Logging(
        static_cast<KoConfiguration::LogFacilityLevel>(level), XpStringT<char>(LOGCAT_IDCP), text);
}

} // namespace KoCoreLog
