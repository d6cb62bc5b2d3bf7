/*
 * Builds narrow or wide test strings from one ASCII literal and prints XpStringT values in quotes.
 */
#pragma once

#include <ostream>
#include <string>

#include "XpString.h"

// An ASCII text in either form, so one table serves both.
template <class T>
XpStringT<T> Text(const char* ascii) {
    // Each char converts to T by value, which is right for ASCII only.
    std::basic_string<T> text(ascii, ascii + std::char_traits<char>::length(ascii));
    return XpStringT<T>(text.c_str());
}

template <class T>
std::basic_string<T> Chars(const char* ascii) {
    return std::basic_string<T>(ascii, ascii + std::char_traits<char>::length(ascii));
}

inline void PrintTo(const XpStringT<char>& text, std::ostream* out) {
    *out << '"' << text.GetBuffer() << '"';
}

// A narrow stream cannot take wchar_t text, hence the ANSI conversion; the L prefix marks the wide
// form.
inline void PrintTo(const XpStringT<wchar_t>& text, std::ostream* out) {
    *out << "L\"" << static_cast<std::string>(text.GetAnsiString()) << '"';
}
