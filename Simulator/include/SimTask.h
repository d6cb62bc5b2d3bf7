#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Simulator {

// One line of a task the simulated camera runs.
struct SimTaskStep {
    enum class Kind {
        Fetch,     // GET a body of `size` bytes with digest `sha256` through a tunnel
        Upload,    // POST `size` bytes of the fixed pattern through a tunnel
        Progress,  // one Progress notification
        Wait,      // pause for `milliseconds`
        OnFailure, // the Complete code for a later failed step
        Complete,  // Complete with `code` and end
    };
    Kind kind = Kind::Complete;
    std::string host;
    std::uint16_t port = 0;
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;     // lower-case hex
    int progressStatus = 0; // 0 downloading, 1 processing, 2 uploading
    int percent = 0;
    unsigned milliseconds = 0;
    int code = 0; // on-failure, complete
};

struct SimTask {
    std::vector<SimTaskStep> steps;
};

// The longest pause a wait step may ask for.
constexpr unsigned kMaxTaskWaitMs = 60000;

const char* SimTaskStepName(SimTaskStep::Kind kind);
// "downloading", "processing", "uploading"; "" for any other status.
const char* SimTaskProgressName(int status);

// Reads the task text: the "korvex-sim-task 1" line first, then one step a line, '#' to the
// end of a line a comment, blank lines ignored. False with "line N: ..." in `error` for
// anything else, and then `task` holds no step.
bool ParseSimTask(const std::string& text, SimTask& task, std::string& error);

// byte[i] = (i * 31 + 7) & 0xFF: what an upload step sends.
unsigned char UploadPatternByte(std::uint64_t index);

} // namespace Simulator
