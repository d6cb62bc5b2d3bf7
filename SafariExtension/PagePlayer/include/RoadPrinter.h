#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "PagePlayer.h"

// The page's road as a person reads it: a line for each message the page sends and each
// answer, a progress bar from the progress events, and a closing line.
class RoadPrinter : public PageListener {
public:
    // On a terminal the bar is redrawn in place; elsewhere each progress is a line.
    RoadPrinter(std::ostream& out, bool terminal);

    void Sent(const std::string& command, const PageMessages::Params& params) override;
    void Answered(const nlohmann::json& result) override;
    void Notified(const nlohmann::json& event) override;
    void Unreadable(const nlohmann::json& frame) override;
    void Ended(const PageRecord& record) override;

private:
    void Line(const std::string& text);

    std::ostream& out_;
    const bool terminal_;
    bool barShown_ = false;
};

// "1.5 MiB", "12.0 KiB", "300 B".
std::string ByteSize(std::uint64_t bytes);
// "downloading   [########............]  40%  3.2 of 8.0 MiB"
std::string ProgressBar(const std::string& status, long long percent, long long totalSize);
// "completed (korvex_ev_complete_download): 9.0 MiB moved (8.0 MiB down, 1.0 MiB up) in
// 4.2 s, 2.1 MiB/s"
std::string ClosingLine(const PageRecord& record);
