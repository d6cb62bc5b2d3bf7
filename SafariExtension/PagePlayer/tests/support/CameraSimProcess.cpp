/*
 * Runs the camera simulator as a child process and learns its port from the first line it prints.
 * The simulator is told to listen on port 0, so the system picks a free one, and the constructor
 * waits for that line before it returns. A first line without the expected prefix, or none within
 * the limit, leaves the port at 0, which the caller has to check.
 */
#include "CameraSimProcess.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

constexpr std::chrono::seconds kStartLimit{10};

// The first line the program writes, read within the limit.
std::string FirstLine(int descriptor) {
    std::string line;
    const auto giveUp = std::chrono::steady_clock::now() + kStartLimit;
    while (line.find('\n') == std::string::npos) {
        // Worked out anew each round, so that a line arriving in pieces shares one limit of ten
        // seconds.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            giveUp - std::chrono::steady_clock::now());
        pollfd readable{descriptor, POLLIN, 0};
        char buffer[256];
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) != 1) {
            break;
        }
        const ssize_t n = read(descriptor, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    // Without a newline, find gives npos and whatever was read is returned, possibly nothing.
    return line.substr(0, line.find('\n'));
}

} // namespace

CameraSimProcess::CameraSimProcess(const std::string& program, const std::string& traceFile,
                                   const std::vector<std::string>& arguments)
    : traceFile_(traceFile) {
    std::vector<std::string> command = {program, "--listen", "127.0.0.1:0", "--trace", traceFile};
    command.insert(command.end(), arguments.begin(), arguments.end());
    SpawnOptions options;
    options.pipeOutput = true;
    options.errorFile = traceFile + ".stderr";
    program_ = std::make_unique<SpawnedProgram>(command, options);
    const std::string line = FirstLine(program_->OutputDescriptor());
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) {
        port_ = static_cast<std::uint16_t>(std::stoul(line.substr(prefix.size())));
    }
}

std::string CameraSimProcess::Trace() const {
    std::ifstream file(traceFile_);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
