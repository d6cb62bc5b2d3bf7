#pragma once

#include <cstdarg>

#include "KoConfiguration.h"

// Finishes a module's log text with printf rules and files it with the logger under the
// category. The finished text is handed on as it is, never read as a format again.
void KoLogFormatted(KoConfiguration::LogFacilityLevel level, const char* category,
                    const char* format, va_list arguments);
