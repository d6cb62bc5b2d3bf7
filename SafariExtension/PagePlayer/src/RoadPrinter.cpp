/*
 * Writes the play as readable text, one line per message, with progress drawn as a bar. On a
 * terminal the bar stays on an unfinished line that the next progress overwrites, and Line first
 * ends it before printing other text. The formatting functions keep no state; only the flag for an
 * open bar carries over between calls.
 */
#include "RoadPrinter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kBarWidth = 30;

std::string Text(const nlohmann::json& body, const char* key) {
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// "key=value, ..." of every member but the one named.
std::string Members(const nlohmann::json& body, const char* except) {
    std::string text;
    for (const auto& [key, value] : body.items()) {
        if (key == except) {
            continue;
        }
        // Strings are shown without quotes and other values as JSON, so a result with
        // korvex_result "success" prints as korvex_result=success.
        text += (text.empty() ? "" : ", ") + key + "=" +
                (value.is_string() ? value.get<std::string>() : value.dump());
    }
    return text;
}

long long NumberOr(const nlohmann::json& body, const char* key, long long otherwise) {
    const std::string text = Text(body, key);
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // A number followed by other text, such as "12x", counts as malformed and gives the fallback.
    return text.empty() || *end != '\0' ? otherwise : value;
}

std::string Fixed(double value, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

} // namespace

// Units are powers of 1024, with whole numbers below one KiB: 300 gives "300 B" and 1536 gives
// "1.5 KiB". Sizes beyond a GiB are still shown in MiB.
std::string ByteSize(std::uint64_t bytes) {
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    if (bytes < 1024 * 1024) {
        return Fixed(bytes / 1024.0, "KiB");
    }
    return Fixed(bytes / (1024.0 * 1024.0), "MiB");
}

std::string ProgressBar(const std::string& status, long long percent, long long totalSize) {
    // The camera's own processing has the longest name of all; a person needs only the verb.
    const std::string label = status == "processing_on_the_dod_client" ? "processing" : status;
    const long long shown = std::clamp(percent, 0LL, 100LL);
    // Rounds down, so the bar is full only at 100: 40 percent fills 12 of 30 places, and 99
    // percent fills 29.
    const int filled = static_cast<int>(shown * kBarWidth / 100);
    char head[96];
    // The status comes from outside, and snprintf cuts the head at the buffer's end if the status
    // is too long.
    std::snprintf(head, sizeof head, "%-13s [%s%s] %3lld%%", label.c_str(),
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(kBarWidth - filled), '.').c_str(), shown);
    std::string bar = head;
    // An unknown total, passed as zero, leaves the sizes out. The test also keeps a negative total
    // from turning into a huge unsigned one. For 40 percent of 8388608 bytes the text is "3.2 MiB
    // of 8.0 MiB".
    if (totalSize > 0) {
        const auto total = static_cast<std::uint64_t>(totalSize);
        bar += "  " + ByteSize(total * static_cast<std::uint64_t>(shown) / 100) + " of " +
               ByteSize(total);
    }
    return bar;
}

std::string ClosingLine(const PageRecord& record) {
    const double seconds = std::chrono::duration<double>(record.elapsed).count();
    const std::uint64_t moved = record.bytesDownloaded + record.bytesUploaded;
    std::string line = OutcomeName(record.outcome);
    if (!record.endedBy.empty()) {
        line += " (" + record.endedBy + ")";
    }
    line += ": " + ByteSize(moved) + " moved (" + ByteSize(record.bytesDownloaded) + " down, " +
            ByteSize(record.bytesUploaded) + " up) in " + Fixed(seconds, "s");
    // The elapsed time is zero when the play ended before the start request, and then no rate can
    // be given. Otherwise the rate spans the whole play, including time spent waiting on prompts.
    if (seconds > 0) {
        line += ", " + ByteSize(static_cast<std::uint64_t>(moved / seconds)) + "/s";
    }
    return line;
}

RoadPrinter::RoadPrinter(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

void RoadPrinter::Line(const std::string& text) {
    // The bar was written without a line break, so without this the text would continue on the
    // bar's line.
    if (barShown_) {
        out_ << '\n';
        barShown_ = false;
    }
    out_ << text << std::endl;
}

void RoadPrinter::Sent(const std::string& command, const PageMessages::Params& params) {
    std::string text = "page -> " + command;
    for (const auto& [name, value] : params) {
        text += " " + name + "=" + value;
    }
    Line(text);
}

void RoadPrinter::Answered(const nlohmann::json& result) {
    Line("page <- result of " + Text(result, "cmd") + ": " + Members(result, "cmd"));
}

void RoadPrinter::Notified(const nlohmann::json& event) {
    const std::string name = Text(event, "event");
    if (name != PageMessages::kProgressEvent) {
        const std::string members = Members(event, "event");
        Line("page <- " + name + ": " + PageMessages::Describe(name) +
             (members.empty() ? "" : " (" + members + ")"));
        return;
    }
    const std::string bar = ProgressBar(Text(event, "pr_status"), NumberOr(event, "pr_percent", 0),
                                        NumberOr(event, "pr_total_size", 0));
    if (terminal_) {
        // Returns to the line's start and draws over the old bar; the escape sequence then clears
        // what a longer previous bar left at the end.
        out_ << '\r' << bar << "\x1b[K" << std::flush;
        barShown_ = true;
    } else {
        out_ << bar << std::endl;
    }
}

void RoadPrinter::Unreadable(const nlohmann::json& frame) {
    Line("page <- unreadable: " + frame.dump());
}

void RoadPrinter::Ended(const PageRecord& record) {
    Line("end: " + ClosingLine(record));
}
