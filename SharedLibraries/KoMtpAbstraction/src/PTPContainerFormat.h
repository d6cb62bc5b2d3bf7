#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the three container classes share: the generic container layout and the text of
// their descriptions.
namespace PTPContainerFormat {

constexpr std::size_t kHeaderLength = 12;
constexpr std::uint16_t kTypeCommand = 1;
constexpr std::uint16_t kTypeResponse = 3;
constexpr std::uint16_t kTypeEvent = 4;

struct Header {
    std::uint16_t code = 0;
    std::uint32_t transactionID = 0;
    std::uint16_t numberOfParameters = 0;
};

// Checks the bytes against the bounds and the type, and reads the header and
// `numberOfParameters` parameters into `parameters` (room for maxParameters).
bool Read(const std::uint8_t* bytes, std::size_t length, std::uint16_t type,
          std::size_t maxParameters, Header& header, std::uint32_t* parameters);

std::string Describe(const char* className, const void* address, const char* codeLabel,
                     const Header& header, const std::uint32_t* parameters);

} // namespace PTPContainerFormat
