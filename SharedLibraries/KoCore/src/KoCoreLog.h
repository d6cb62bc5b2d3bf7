#pragma once

#include "XpString.h"

// The core controller's log lines. Texts are finished here before the logger gets them; a
// text from outside is passed as an argument, never as the format.
namespace KoCoreLog {

enum Level {
    kError = 1,
    kWarning = 2,
    kInfo = 3,
    kDevelop = 4
};

// Category "Core".
void Core(Level level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Category "MTP": the camera request controller's own lines.
void Mtp(Level level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Category "IDCP", the text as it is.
void Idcp(Level level, const XpStringT<char>& text);

} // namespace KoCoreLog
