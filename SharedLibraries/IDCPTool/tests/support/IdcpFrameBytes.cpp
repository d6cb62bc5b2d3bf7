/*
 * Assembles test messages from big-endian pieces that Concat joins in order. The header functions
 * write whatever length they are given, so callers work it out, while the REST helpers measure
 * their text themselves.
 */
#include "support/IdcpFrameBytes.h"

Bytes Concat(std::initializer_list<Bytes> pieces) {
    Bytes all;
    for (const Bytes& piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

Bytes TextBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Each cast keeps the low eight bits of its operand: 443 (0x01BB) becomes 01 BB.
Bytes Be16(std::uint16_t value) {
    return {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

Bytes Be32(std::uint32_t value) {
    return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

Bytes IdbpHeader(std::uint32_t commandType, std::uint32_t length, std::uint16_t version) {
    // The parentheses in Bytes(6, 0x00) matter: braces would give the two bytes 06 00 instead of
    // six zeros. The header comes to 18 bytes.
    return Concat({Be16(0), Be16(version), Be32(commandType), Be32(length), Bytes(6, 0x00)});
}

Bytes TcptHeader(std::uint32_t commandType, std::uint32_t length) {
    return Concat({Be16(1), Be16(1), Be32(commandType), Be32(length), Bytes(6, 0x00)});
}

Bytes RestLikeFrame(std::uint16_t requestID, const std::string& text) {
    // The length counts the text alone, not the six bytes before it, and has 16 bits, so it
    // matches only texts of up to 65535 bytes.
    return Concat(
        {Be16(2), Be16(requestID), Be16(static_cast<std::uint16_t>(text.size())), TextBytes(text)});
}

Bytes RestLikeAnswer(std::uint16_t requestID, int resultCode) {
    return RestLikeFrame(requestID, "REST/1.0 200 OK\r\nContent-type: application/json\r\n\r\n"
                                    "{\"resultCode\":\"" +
                                        std::to_string(resultCode) + "\"}");
}
