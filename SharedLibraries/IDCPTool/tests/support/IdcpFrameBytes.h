#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Building blocks of IDCP messages for tests, written out byte by byte.

using Bytes = std::vector<unsigned char>;

Bytes Concat(std::initializer_list<Bytes> pieces);
Bytes TextBytes(const std::string& text);
// Big-endian bytes of a value.
Bytes Be16(std::uint16_t value);
Bytes Be32(std::uint32_t value);

// Protocol type 0, the version, the command type, the length field, six zero bytes.
Bytes IdbpHeader(std::uint32_t commandType, std::uint32_t length, std::uint16_t version = 1);
// Protocol type 1, version 1, the command type, the length field, six zero bytes.
Bytes TcptHeader(std::uint32_t commandType, std::uint32_t length);
// Protocol type 2, the request identifier, the text's length, the text.
Bytes RestLikeFrame(std::uint16_t requestID, const std::string& text);
// The camera's answer, status 200 OK, with the result code to the request of that identifier.
Bytes RestLikeAnswer(std::uint16_t requestID, int resultCode);
