#include "IdcpLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

enum Level { LEVEL_ERROR = 1, LEVEL_WARNING = 2 };

std::string formatText(const char* format, va_list arguments)
{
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

void write(Level, const std::string&)
{
}

void log(Level level, const char* format, va_list arguments)
{
    write(level, formatText(format, arguments));
}

} // namespace

namespace IdcpLog {

void Error(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    log(LEVEL_ERROR, format, arguments);
    va_end(arguments);
}

void Warning(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    log(LEVEL_WARNING, format, arguments);
    va_end(arguments);
}

} // namespace IdcpLog
