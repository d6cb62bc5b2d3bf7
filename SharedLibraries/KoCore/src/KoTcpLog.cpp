/*
 * Formats a log line into a fixed buffer on the stack and passes it to the shared logger under the
 * category "Network".
 */
#include "KoTcpLog.h"

#include <cstdarg>
#include <cstdio>

#include "KoLogger.h"
#include "KoSingleton.h"

void KoTcpLog(KoCoreLog::Level level, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // A negative length means that formatting failed and the buffer's content cannot be relied on,
    // so the line is dropped.
    if (length < 0) {
        return;
    }
    KoSingleton<KoLogger>::GetInstance()->Logging(
        static_cast<KoConfiguration::LogFacilityLevel>(level), XpStringT<char>("Network"),
        XpStringT<char>(text));
}
