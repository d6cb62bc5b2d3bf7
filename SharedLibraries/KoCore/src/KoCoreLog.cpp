#include "KoCoreLog.h"

#include <cstdarg>

#include "KoLogFormat.h"
#include "KoLogger.h"
#include "KoSingleton.h"

namespace KoCoreLog {

void Core(Level level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    KoLogFormatted(static_cast<KoConfiguration::LogFacilityLevel>(level), LOGCAT_CORE, format,
                   arguments);
    va_end(arguments);
}

void Idcp(Level level, const XpStringT<char>& text) {
    KoSingleton<KoLogger>::GetInstance()->Logging(
        static_cast<KoConfiguration::LogFacilityLevel>(level), XpStringT<char>(LOGCAT_IDCP), text);
}

} // namespace KoCoreLog
