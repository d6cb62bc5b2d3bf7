/*
 * Runs the handler as a child process and carries JSON frames over its standard input and output.
 * Sends and receives share one closed flag: once Receive has met an end of output or an unreadable
 * frame, both directions refuse further work. Destruction ends the input, waits, and stops the
 * handler only as a last step.
 */
#include "HandlerConnection.h"

#include <poll.h>

#include <cerrno>

#include "NativeMessagingStream.h"

namespace {

SpawnOptions HandlerOptions(const std::vector<std::pair<std::string, std::string>>& environment,
                            const std::string& errorFile) {
    SpawnOptions options;
    options.environment = environment;
    options.errorFile = errorFile;
    options.pipeInput = true;
    options.pipeOutput = true;
    options.ownProcessGroup = true;
    return options;
}

constexpr std::chrono::seconds kEndLimit{5};

} // namespace

HandlerConnection::HandlerConnection(
    const std::string& handlerPath,
    const std::vector<std::pair<std::string, std::string>>& environment,
    const std::string& errorFile)
    : handler_({handlerPath}, HandlerOptions(environment, errorFile)) {}

HandlerConnection::~HandlerConnection() {
    // This has to come before the wait, because the end of its input is how a native-messaging
    // host learns that the browser is done with it.
    handler_.CloseInput();
    if (handler_.Started() && !handler_.WaitForExit(kEndLimit)) {
        handler_.Stop();
    }
}

bool HandlerConnection::Send(const nlohmann::json& frame) {
    return !closed_ && handler_.InputDescriptor() >= 0 &&
           NativeMessagingStream::WriteFrame(handler_.InputDescriptor(), frame.dump());
}

HandlerConnection::Received HandlerConnection::Receive(std::chrono::milliseconds limit,
                                                       nlohmann::json& frame) {
    if (closed_ || handler_.OutputDescriptor() < 0) {
        return Received::Closed;
    }
    pollfd readable{handler_.OutputDescriptor(), POLLIN, 0};
    // poll takes a negative timeout as no limit at all, so callers must pass zero or more. A
    // hang-up also counts as ready and goes on to the read.
    const int ready = poll(&readable, 1, static_cast<int>(limit.count()));
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return Received::Nothing;
    }
    // The handler writes whole frames, so a frame that has begun is read to its end.
    const NativeMessagingStream::ReadResult read =
        NativeMessagingStream::ReadFrame(handler_.OutputDescriptor());
    if (read.kind == NativeMessagingStream::ReadResult::Kind::Frame) {
        // With exceptions turned off, malformed text gives a discarded value, which ends in the
        // closed state below.
        frame = nlohmann::json::parse(read.body, nullptr, false);
        if (!frame.is_discarded()) {
            return Received::Frame;
        }
    }
    closed_ = true;
    return Received::Closed;
}
