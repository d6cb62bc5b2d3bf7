#pragma once

// The IDCP library's log lines: category "IDCP", texts formatted here before they are
// handed to the logger.
namespace IdcpLog {

void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace IdcpLog
