#pragma once

// Camera access's log lines, category "MTP"; texts are finished here with printf rules.
namespace KoMtpLog {

enum Level {
    kError = 1,
    kInfo = 3,
};

void Mtp(Level level, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace KoMtpLog
