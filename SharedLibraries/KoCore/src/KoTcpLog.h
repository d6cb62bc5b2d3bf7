#pragma once

#include "KoCoreLog.h"

// The tunnelled connections' log lines, category "Network". A text from outside is passed
// as an argument, never as the format; lines longer than 1023 bytes are cut.
void KoTcpLog(KoCoreLog::Level level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
