/*
 * Checks, decodes and encodes UTF-8 under one set of rules. Validation and decoding share a loop
 * that reads one code point at a time and passes it to a sink, so they cannot disagree about what
 * is valid. Encoding goes the other way and refuses the same surrogates and out-of-range values.
 * Both conversions replace the whole output and leave it empty on failure.
 */
#include "XpUtf8.h"

#include <cstdint>

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool isSurrogate(char32_t codePoint) {
    return codePoint >= 0xD800 && codePoint <= 0xDFFF;
}

// Reads one code point; returns the bytes it took, 0 when the sequence is not valid.
std::size_t decodeOne(const unsigned char* bytes, std::size_t size, char32_t& codePoint) {
    // Needs at least one byte; the loop in decodeAll ensures that.
    const unsigned char lead = bytes[0];
    std::size_t count;
    char32_t smallest;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        count = 2;
        // The smallest value that needs this many bytes. It serves to refuse longer forms than
        // necessary: 0xC0 0x80 decodes to 0, which is below 0x80.
        smallest = 0x80;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        smallest = 0x800;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        smallest = 0x10000;
        codePoint = lead & 0x07;
    } else {
        // Reached by a continuation byte (0x80 to 0xBF) in the lead position and by 0xF8 to 0xFF.
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a sequence cut short.
    if (count > size) {
        return 0;
    }
    for (std::size_t i = 1; i < count; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: 0xE2 0x82 0xAC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    // These limits can be tested only on the complete value: 0xF4 0x90 0x80 0x80 is well formed
    // but gives 0x110000.
    if (codePoint < smallest || codePoint > kLastCodePoint || isSurrogate(codePoint)) {
        return 0;
    }
    return count;
}

template <class Sink>
bool decodeAll(const char* bytes, std::size_t size, Sink sink) {
    const auto* next = reinterpret_cast<const unsigned char*>(bytes);
    while (size > 0) {
        char32_t codePoint;
        const std::size_t taken = decodeOne(next, size, codePoint);
        if (taken == 0) {
            return false;
        }
        // The sink receives code points before the rest has been checked, so a caller that
        // collects them must discard them when the result is false.
        sink(codePoint);
        next += taken;
        size -= taken;
    }
    return true;
}

} // namespace

namespace XpUtf8 {

bool IsValid(const char* bytes, std::size_t size) {
    return decodeAll(bytes, size, [](char32_t) {});
}

bool Decode(const char* bytes, std::size_t size, std::wstring& codePoints) {
    codePoints.clear();
    // Each code point takes at least one byte, so the byte count is an upper bound and no regrowth
    // is needed.
    codePoints.reserve(size);
    const bool valid = decodeAll(bytes, size, [&](char32_t codePoint) {
        codePoints.push_back(static_cast<wchar_t>(codePoint));
    });
    if (!valid) {
        codePoints.clear();
    }
    return valid;
}

bool Encode(const wchar_t* codePoints, std::size_t size, std::string& bytes) {
    bytes.clear();
    bytes.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        // wchar_t is signed here: a negative value becomes one far above U+10FFFF.
        const auto c = static_cast<std::uint32_t>(codePoints[i]);
        // Tested before any byte of this code point is written; what earlier ones produced is
        // dropped, so no partial text gets out.
        if (c > kLastCodePoint || isSurrogate(c)) {
            bytes.clear();
            return false;
        }
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // The lead byte carries the top bits and each later byte six more: 0x20AC is split
            // into 0x2, 0x02 and 0x2C, giving 0xE2 0x82 0xAC.
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

} // namespace XpUtf8
