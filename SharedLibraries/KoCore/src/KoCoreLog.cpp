#include "KoCoreLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "KoLogger.h"
#include "KoSingleton.h"

namespace KoCoreLog {

namespace {

std::string formatText(const char* format, va_list arguments) {
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        return std::string();
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void write(Level level, const char* category, const XpStringT<char>& text) {
    KoSingleton<KoLogger>::GetInstance()->Logging(
        static_cast<KoConfiguration::LogFacilityLevel>(level), XpStringT<char>(category), text);
}

} // namespace

void Core(Level level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatText(format, arguments);
    va_end(arguments);
    write(level, "Core", XpStringT<char>(text.c_str()));
}

void Idcp(Level level, const XpStringT<char>& text) {
    write(level, "IDCP", text);
}

} // namespace KoCoreLog
