#include "IdcpLog.h"

#include "KoLogger.h"
#include "KoSingleton.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

std::string formatText(const char* format, va_list arguments) {
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void log(KoConfiguration::LogFacilityLevel level, const char* format, va_list arguments) {
    KoSingleton<KoLogger>::GetInstance()->Logging(level, LOGCAT_IDCP,
                                                  XpStringT<char>(formatText(format, arguments)));
}

} // namespace

namespace IdcpLog {

void Error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    log(KoConfiguration::LOG_LEVEL_ERROR, format, arguments);
    va_end(arguments);
}

void Warning(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    log(KoConfiguration::LOG_LEVEL_WARNING, format, arguments);
    va_end(arguments);
}

} // namespace IdcpLog
