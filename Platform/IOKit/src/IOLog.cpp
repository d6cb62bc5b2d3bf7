/*
 * Turns printf-style messages into text and hands each one to a replaceable sink, or to stderr
 * while no sink is set. IOLog formats before it takes the sink mutex and delivers while holding
 * it, so messages go out one at a time and a sink must not call IOLog or IOLogSetSink itself.
 * IOLogCapture swaps in a sink that stores texts, then restores the previous one when destroyed.
 */
#include "IOLog.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::mutex& SinkMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Never destroyed: threads that still log at process exit find it.
IOLogSink& Sink() {
    static auto* sink = new IOLogSink;
    return *sink;
}

std::string Format(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    // The measuring pass uses up its argument list, hence the copy. For "abc" it returns 3, so 4
    // bytes are allocated for the terminator and cut back to 3 at the end.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

} // namespace

void IOLog(const char* format, ...) {
    if (format == nullptr)
        return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = Format(format, arguments);
    va_end(arguments);

    std::lock_guard<std::mutex> lock(SinkMutex());
    if (Sink())
        Sink()(text);
    else
        std::fputs(text.c_str(), stderr);
}

IOLogSink IOLogSetSink(IOLogSink sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    IOLogSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

IOLogCapture::IOLogCapture() {
    previous_ = IOLogSetSink([this](const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
    });
}

IOLogCapture::~IOLogCapture() {
    IOLogSetSink(std::move(previous_));
}

std::vector<std::string> IOLogCapture::Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}
