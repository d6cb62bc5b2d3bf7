/*
 * Expands a printf-style format and its argument list into one string, then passes it to the
 * shared KoLogger.
 */
#include "KoLogFormat.h"

#include <cstdio>
#include <string>

#include "KoLogger.h"
#include "KoSingleton.h"

namespace {

std::string formatText(const char* format, va_list arguments) {
    va_list measure;
    // Measuring uses up the list it reads, so it works on a copy and leaves arguments whole for
    // the second pass.
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        return std::string();
    }
    // vsnprintf also writes a terminator: "abc" needs four characters, cut back to three below.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

} // namespace

void KoLogFormatted(KoConfiguration::LogFacilityLevel level, const char* category,
                    const char* format, va_list arguments) {
    KoSingleton<KoLogger>::GetInstance()->Logging(level, XpStringT<char>(category),
                                                  XpStringT<char>(formatText(format, arguments)));
}
