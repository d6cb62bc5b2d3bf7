/*
 * Turns the line-based text of a task into typed steps and stops at the first bad line.
 * ParseSimTask strips comments, splits each line into words and requires the header before it
 * passes later lines to Step. Step chooses the kind from the first word, then checks the field
 * count and the values through small helpers that return false on bad input. Its problem text
 * comes back to ParseSimTask, which adds the line number.
 */
#include "SimTask.h"

#include <cctype>
#include <limits>
#include <sstream>

namespace Simulator {
namespace {

using Fields = std::vector<std::string>;

// Takes decimal digits alone, without sign or blank, and leaves value untouched on failure. The
// limit must be at least 9, or limit - digit below could wrap.
bool Digits(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    std::uint64_t parsed = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, so the sum can neither exceed limit nor overflow. With limit
        // 65535 and parsed 6553, digit 5 allows 65530 / 10 = 6553 and passes, while digit 6 allows
        // 6552 and fails.
        if (parsed > (limit - digit) / 10) {
            return false;
        }
        parsed = parsed * 10 + digit;
    }
    value = parsed;
    return true;
}

// The caller must choose a limit that fits in T, since the cast itself checks nothing.
template <typename T>
bool NumberField(const std::string& text, std::uint64_t limit, T& target) {
    std::uint64_t value = 0;
    if (!Digits(text, limit, value)) {
        return false;
    }
    target = static_cast<T>(value);
    return true;
}

// Text that goes into a request line or header: printable, no blank.
bool Printable(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    return !text.empty();
}

bool LowerHexDigest(const std::string& text) {
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) {
            return false;
        }
    }
    return true;
}

// The position in this table is the status number, so "uploading" is 2; both lookups also rely on
// there being three names.
const char* const kProgressNames[] = {"downloading", "processing", "uploading"};

bool ProgressStatusNamed(const std::string& name, int& status) {
    for (int i = 0; i < 3; ++i) {
        if (name == kProgressNames[i]) {
            status = i;
            return true;
        }
    }
    return false;
}

// The endpoint fields shared by fetch and upload: host port path size.
bool Endpoint(const Fields& fields, SimTaskStep& step) {
    // Indexes fields 1 to 4 unchecked, so Step tests the field count before calling it.
    step.host = fields[1];
    step.path = fields[3];
    return Printable(step.host) && step.path[0] == '/' && Printable(step.path) &&
           NumberField(fields[2], 65535, step.port) && step.port != 0 &&
           NumberField(fields[4], std::numeric_limits<std::uint64_t>::max(), step.size);
}

bool Step(const Fields& fields, SimTaskStep& step, std::string& problem) {
    const std::string& name = fields[0];
    const std::size_t count = fields.size();
    const std::uint64_t maxCode = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    bool ok = false;
    std::size_t wanted = 0;
    if (name == "fetch") {
        step.kind = SimTaskStep::Kind::Fetch;
        wanted = 6;
        ok = count == wanted && Endpoint(fields, step) && LowerHexDigest(fields[5]);
        if (ok) {
            step.sha256 = fields[5];
        }
    } else if (name == "upload") {
        step.kind = SimTaskStep::Kind::Upload;
        wanted = 5;
        ok = count == wanted && Endpoint(fields, step);
    } else if (name == "progress") {
        step.kind = SimTaskStep::Kind::Progress;
        wanted = 3;
        ok = count == wanted && ProgressStatusNamed(fields[1], step.progressStatus) &&
             NumberField(fields[2], 100, step.percent);
    } else if (name == "wait") {
        step.kind = SimTaskStep::Kind::Wait;
        wanted = 2;
        ok = count == wanted && NumberField(fields[1], kMaxTaskWaitMs, step.milliseconds);
    } else if (name == "on-failure" || name == "complete") {
        step.kind = name == "complete" ? SimTaskStep::Kind::Complete : SimTaskStep::Kind::OnFailure;
        wanted = 2;
        ok = count == wanted && NumberField(fields[1], maxCode, step.code);
    } else {
        problem = "unknown step " + name;
        return false;
    }
    if (!ok) {
        // The wanted count includes the step name, so one is subtracted: a fetch line needs six
        // words and is reported as taking 5 fields.
        problem = count != wanted ? name + " takes " + std::to_string(wanted - 1) + " fields"
                                  : "bad field in " + name;
    }
    return ok;
}

} // namespace

const char* SimTaskStepName(SimTaskStep::Kind kind) {
    switch (kind) {
    case SimTaskStep::Kind::Fetch:
        return "fetch";
    case SimTaskStep::Kind::Upload:
        return "upload";
    case SimTaskStep::Kind::Progress:
        return "progress";
    case SimTaskStep::Kind::Wait:
        return "wait";
    case SimTaskStep::Kind::OnFailure:
        return "on-failure";
    case SimTaskStep::Kind::Complete:
        break;
    }
    return "complete";
}

const char* SimTaskProgressName(int status) {
    return status >= 0 && status < 3 ? kProgressNames[status] : "";
}

bool ParseSimTask(const std::string& text, SimTask& task, std::string& error) {
    task.steps.clear();
    std::istringstream lines(text);
    std::string line;
    bool headerSeen = false;
    // Blank and comment-only lines still advance the number, so an error gives the real position
    // in the text.
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        const auto comment = line.find('#');
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        std::istringstream words(line);
        Fields fields;
        for (std::string word; words >> word;) {
            fields.push_back(word);
        }
        if (fields.empty()) {
            continue;
        }
        std::string problem;
        SimTaskStep step;
        if (!headerSeen) {
            headerSeen = fields == Fields{"korvex-sim-task", "1"};
            if (!headerSeen) {
                problem = "not a korvex-sim-task 1 task";
            }
        } else if (Step(fields, step, problem)) {
            task.steps.push_back(step);
        }
        if (!problem.empty()) {
            error = "line " + std::to_string(number) + ": " + problem;
            // Steps accepted before the bad line are discarded, so a failed parse leaves no
            // partial task.
            task.steps.clear();
            return false;
        }
    }
    // Reached without a header when the text holds nothing but blanks and comments, since no line
    // was there to fail the header test.
    if (!headerSeen) {
        error = "line 1: not a korvex-sim-task 1 task";
        return false;
    }
    return true;
}

// The pattern repeats every 256 bytes: index 0 gives 7, index 8 gives 255, and index 9 gives 286 &
// 0xFF = 30.
unsigned char UploadPatternByte(std::uint64_t index) {
    return static_cast<unsigned char>((index * 31 + 7) & 0xFF);
}

} // namespace Simulator
