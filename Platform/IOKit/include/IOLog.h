#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The kernel log: printf-style texts, each handed whole to the current sink (standard
// error unless one is set).
void IOLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

using IOLogSink = std::function<void(const std::string& text)>;
// Returns the sink that was set before; an empty sink restores standard error.
IOLogSink IOLogSetSink(IOLogSink sink);

// Collects every text logged during its life, for a test to read.
class IOLogCapture {
public:
    IOLogCapture();
    ~IOLogCapture();
    IOLogCapture(const IOLogCapture&) = delete;
    IOLogCapture& operator=(const IOLogCapture&) = delete;

    std::vector<std::string> Texts() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    IOLogSink previous_;
};
