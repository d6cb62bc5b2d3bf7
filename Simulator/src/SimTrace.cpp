/*
 * Keeps trace entries in memory and, while a stream is set, also writes each as one text line. A
 * single mutex covers both the list and the stream pointer, and the Entries overloads return
 * copies, so callers can read them while other threads record.
 */
#include "SimTrace.h"

#include <cstdio>
#include <ctime>

namespace Simulator {
namespace {

std::string Line(const TraceEntry& entry) {
    const auto since = entry.wallTime.time_since_epoch();
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // The part of the time within the current second, padded to six digits: 42 microseconds prints
    // as .000042Z.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(since).count() % 1000000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    char line[160];
    std::snprintf(line, sizeof line, "%s.%06lldZ %s %s code=0x%04x tid=%u length=%u", stamp,
                  static_cast<long long>(micros), entry.device.c_str(), entry.event.c_str(),
                  entry.code, entry.transactionId, entry.length);
    // The detail is appended outside the fixed buffer, so its length is not cut to 159 characters
    // as the rest is.
    return std::string(line) + (entry.detail.empty() ? "" : " " + entry.detail);
}

} // namespace

void SimTrace::Record(TraceEntry entry) {
    entry.time = std::chrono::steady_clock::now();
    entry.wallTime = std::chrono::system_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (stream_ != nullptr) {
        *stream_ << Line(entry) << '\n' << std::flush;
    }
    entries_.push_back(std::move(entry));
}

std::vector<TraceEntry> SimTrace::Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::vector<TraceEntry> SimTrace::Entries(const std::string& event) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TraceEntry> matching;
    for (const TraceEntry& entry : entries_) {
        if (entry.event == event) {
            matching.push_back(entry);
        }
    }
    return matching;
}

// The stream is not owned and must outlive its use here; null turns the output off.
void SimTrace::WriteTo(std::ostream* stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    stream_ = stream;
}

} // namespace Simulator
