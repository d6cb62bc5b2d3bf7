#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Native-messaging framing: a 32-bit length in the machine's own byte order, then that many
// bytes of UTF-8 JSON.
namespace NativeMessagingStream {

// The largest frame either side accepts.
constexpr std::size_t kMaxFrameSize = 1024 * 1024;

struct ReadResult {
    enum class Kind {
        Frame,
        // A frame over kMaxFrameSize; its bytes were read and dropped.
        TooLarge,
        // The input ended inside a frame.
        Truncated,
        // The input ended between frames.
        End
    };
    Kind kind;
    std::string body;
};

// Blocks until one frame has been read from the descriptor or the input ended.
ReadResult ReadFrame(int descriptor);
// False when the frame is over kMaxFrameSize (nothing is written) or could not be written.
bool WriteFrame(int descriptor, const std::string& body);

} // namespace NativeMessagingStream
