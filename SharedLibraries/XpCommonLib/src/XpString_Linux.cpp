/*
 * Moves text between std::string, raw UTF-8 bytes and the string classes, accepting only valid
 * UTF-8 as input. Incoming bytes are checked over their full size and then cut at the first zero
 * byte; text that fails the check becomes an empty string, with no error raised. The wide
 * constructor goes through the narrow one and so follows the same rules.
 */
#include "XpString.h"

#include <stdexcept>

#include "XpUtf8.h"

namespace {

// Text ends at the first zero byte, as it does for every zero-terminated text.
std::size_t textLength(const char* bytes, std::size_t size) {
    std::size_t length = 0;
    while (length < size && bytes[length] != 0) {
        ++length;
    }
    return length;
}

} // namespace

// The check also covers what follows a zero byte: "ab", a zero and then 0xFF is refused whole and
// gives an empty string, not "ab".
template <>
XpStringT<char>::XpStringT(const std::string& text)
    : XpStringT(text.data(), XpUtf8::IsValid(text.data(), text.size())
                                 ? textLength(text.data(), text.size())
                                 : 0) {}

template <>
XpStringT<wchar_t>::XpStringT(const std::string& text)
    : XpStringT(XpStringT<char>(text).GetUnicodeString()) {}

_XpStringForm<char>::operator std::string() const {
    const XpStringT<char>& text = self();
    const auto length = static_cast<std::size_t>(text.Length());
    if (!XpUtf8::IsValid(text.GetBuffer(), length)) {
        return std::string();
    }
    return std::string(text.GetBuffer(), length);
}

XpStringT<char>& _XpStringForm<char>::AssignUTF8Char(const std::vector<unsigned char>& bytes) {
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    const bool valid = !bytes.empty() && XpUtf8::IsValid(text, bytes.size());
    self().copy(valid ? text : "", valid ? textLength(text, bytes.size()) : 0);
    return self();
}

std::vector<unsigned char> _XpStringForm<char>::GetUTF8String() const {
    const XpStringT<char>& text = self();
    if (text.IsEmpty()) {
        throw std::out_of_range("GetUTF8String of an empty string");
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.GetBuffer());
    return std::vector<unsigned char>(bytes, bytes + text.Length());
}
