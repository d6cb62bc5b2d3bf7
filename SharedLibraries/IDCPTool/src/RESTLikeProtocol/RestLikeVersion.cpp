/*
 * Converts a protocol version between its text and a 16-bit number that has the major part in the
 * high byte and the minor part in the low byte. Version 1.2 is 0x0102, or 258, and its text is the
 * prefix followed by "1.2".
 */
#include "RestLikeVersion.h"

#include "RestLikeVocabulary.h"

#include <sstream>
#include <string>

namespace RestLikeVersion {

std::uint16_t GetMajorVersion(std::uint16_t version) {
    return static_cast<std::uint16_t>(version >> 8);
}

std::uint16_t GetMinorVersion(std::uint16_t version) {
    return static_cast<std::uint16_t>(version & 0xFF);
}

XpStringT<char> GetStringForNumber(std::uint16_t version) {
    XpStringT<char> text;
    text.Format("%s%u.%u", VERSION_STRING_PREFIX, static_cast<unsigned>(GetMajorVersion(version)),
                static_cast<unsigned>(GetMinorVersion(version)));
    return text;
}

// Returns 0 for text it cannot read: nothing after the prefix, no number, a separator other than a
// dot, a major part below 1 or a negative minor part. Callers therefore have to treat 0 as
// failure.
std::uint16_t GetNumberForString(const XpStringT<char>& text) {
    // The prefix is skipped, not compared: only its length counts.
    const std::size_t prefixLength = sizeof(VERSION_STRING_PREFIX) - 1;
    const std::string whole(text.GetBuffer(), static_cast<std::size_t>(text.Length()));
    if (whole.size() <= prefixLength)
        return 0;
    std::istringstream stream(whole.substr(prefixLength));
    int major = 0;
    char separator = 0;
    int minor = -1;
    if (!(stream >> major >> separator >> minor))
        return 0;
    if (major < 1 || minor < 0 || separator != '.')
        return 0;
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(major) << 8) |
                                      static_cast<std::uint32_t>(minor));
}

} // namespace RestLikeVersion
