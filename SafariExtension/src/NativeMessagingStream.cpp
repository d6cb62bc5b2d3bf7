/*
 * Reads and writes length-prefixed frames on plain descriptors, repeating partial and interrupted
 * calls until the whole piece is done. Reading takes the four header bytes first, checks the
 * length and then takes the body, so each call that yields a frame leaves the descriptor at the
 * next header. Nothing is buffered between calls.
 */
#include "NativeMessagingStream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace NativeMessagingStream {
namespace {

// How many bytes were read before the input ended; -1 on a read error.
ssize_t readFully(int descriptor, char* buffer, std::size_t size) {
    std::size_t done = 0;
    // A pipe may give fewer bytes than asked for, so a short count is returned only when the input
    // has ended.
    while (done < size) {
        const ssize_t got = read(descriptor, buffer + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Drops the bytes in pieces of at most 65536, so the memory used does not grow with the length:
// 1048577 bytes take sixteen full pieces and one of a single byte.
bool skip(int descriptor, std::uint64_t size) {
    char buffer[64 * 1024];
    while (size > 0) {
        const std::size_t chunk = size < sizeof(buffer) ? size : sizeof(buffer);
        if (readFully(descriptor, buffer, chunk) != static_cast<ssize_t>(chunk)) {
            return false;
        }
        size -= chunk;
    }
    return true;
}

bool writeFully(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = write(descriptor, data, size);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

ReadResult ReadFrame(int descriptor) {
    char header[sizeof(std::uint32_t)];
    const ssize_t got = readFully(descriptor, header, sizeof(header));
    if (got == 0) {
        return {ReadResult::Kind::End, {}};
    }
    // One to three header bytes, or a read error, count as truncated; zero bytes were the regular
    // end above.
    if (got != static_cast<ssize_t>(sizeof(header))) {
        return {ReadResult::Kind::Truncated, {}};
    }
    std::uint32_t length = 0;
    std::memcpy(&length, header, sizeof(length));
    // Checked before the body is allocated, as a 32-bit length could ask for almost 4 GiB.
    if (length > kMaxFrameSize) {
        return {skip(descriptor, length) ? ReadResult::Kind::TooLarge : ReadResult::Kind::Truncated,
                {}};
    }
    std::string body(length, '\0');
    // A length of 0 passes and gives a frame with an empty body.
    if (readFully(descriptor, body.data(), length) != static_cast<ssize_t>(length)) {
        return {ReadResult::Kind::Truncated, {}};
    }
    return {ReadResult::Kind::Frame, std::move(body)};
}

bool WriteFrame(int descriptor, const std::string& body) {
    // Refused before the header goes out, so the output still stands between two frames.
    if (body.size() > kMaxFrameSize) {
        return false;
    }
    const auto length = static_cast<std::uint32_t>(body.size());
    char header[sizeof(length)];
    std::memcpy(header, &length, sizeof(length));
    return writeFully(descriptor, header, sizeof(header)) &&
           writeFully(descriptor, body.data(), body.size());
}

} // namespace NativeMessagingStream
