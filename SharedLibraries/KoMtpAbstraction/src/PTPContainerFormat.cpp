/*
 * Reads little-endian PTP containers and writes their text form for the event, request and
 * response classes. Read checks length and type before it writes any output, and Describe builds
 * its lines through Format.
 */
#include "PTPContainerFormat.h"

#include <cstdarg>
#include <cstdio>

namespace PTPContainerFormat {
namespace {

// Assembles single bytes, so neither host byte order nor alignment matters: 0C 00 00 00 gives 12.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
    char line[128];
    va_list arguments;
    va_start(arguments, format);
    // Cuts longer text at 127 characters and still terminates it.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    return line;
}

} // namespace

bool Read(const std::uint8_t* bytes, std::size_t length, std::uint16_t type,
          std::size_t maxParameters, Header& header, std::uint32_t* parameters) {
    // With five parameters the limit is 12 + 4 * 5 = 32 bytes.
    const std::size_t maxLength = kHeaderLength + 4 * maxParameters;
    if (bytes == nullptr || length < kHeaderLength || length > maxLength) {
        return false;
    }
    const std::uint32_t declared = Le32(bytes);
    // The declared length may be shorter than the buffer, and the surplus is ignored; a longer one
    // would read past the end.
    if (declared < kHeaderLength || declared > maxLength || declared > length ||
        Le16(bytes + 4) != type) {
        return false;
    }
    header.code = Le16(bytes + 6);
    header.transactionID = Le32(bytes + 8);
    // A declared 20 gives two parameters; so does 23, since the division drops the remainder.
    header.numberOfParameters = static_cast<std::uint16_t>((declared - kHeaderLength) / 4);
    for (std::size_t i = 0; i < header.numberOfParameters; ++i) {
        // Slots past the count are not written, so callers pass a zeroed array.
        parameters[i] = Le32(bytes + kHeaderLength + 4 * i);
    }
    return true;
}

std::string Describe(const char* className, const void* address, const char* codeLabel,
                     const Header& header, const std::uint32_t* parameters) {
    std::string text = Format("\n%s <%p>:\n", className, address);
    text += Format("  %-20s: 0x%04x\n", codeLabel, header.code);
    text += Format("  transactionID       : 0x%08x\n", header.transactionID);
    text += Format("  numberOfParameters  : %d\n", header.numberOfParameters);
    for (std::size_t i = 0; i < header.numberOfParameters; ++i) {
        text += Format("  parameters          : 0x%08X\n", parameters[i]);
    }
    return text + "\n";
}

} // namespace PTPContainerFormat
