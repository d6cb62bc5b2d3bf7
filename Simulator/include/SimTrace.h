#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace Simulator {

// One thing the simulated bus or camera saw or did.
struct TraceEntry {
    std::chrono::steady_clock::time_point time;
    std::chrono::system_clock::time_point wallTime;
    std::string device; // the camera's serial number, or the server for bus events
    std::string event;  // "plug", "unplug", "ptp-command", "ptp-response", "idcp-from-host", ...
    std::uint16_t code = 0;          // PTP operation or response code where one applies
    std::uint32_t transactionId = 0; // PTP transaction where one applies
    std::uint32_t length = 0;        // bytes of a data phase or message
    std::string detail;
};

// Every event with its time, kept for tests (polling cadence, what the host sent) and
// written as one line each to a stream when one is given. Thread-safe.
class SimTrace {
public:
    void Record(TraceEntry entry);
    std::vector<TraceEntry> Entries() const;
    // Entries whose event is `event`, in order.
    std::vector<TraceEntry> Entries(const std::string& event) const;
    // Lines go to `stream` from now on (nullptr: none); the stream must outlive the trace.
    void WriteTo(std::ostream* stream);

private:
    mutable std::mutex mutex_;
    std::vector<TraceEntry> entries_;
    std::ostream* stream_ = nullptr;
};

} // namespace Simulator
