/*
 * Gives XpStringT one set of text operations for char and wchar_t, wrapped round the C library.
 * Arguments must be non-null and zero-terminated, and searches and comparisons stop at the first
 * zero. Format() makes a single try in a buffer of given size and reports through XpFormatTry
 * whether the text fitted, so that the caller can try again with a larger one.
 */
#pragma once

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>

// What one formatting try reports.
struct XpFormatTry {
    enum Outcome {
        kFits,
        kTooSmall,
        kFailed
    };
    Outcome outcome;
    std::size_t length; // kFits: the text's length; kTooSmall: the length needed, 0 when unknown
};

// The C library's text functions for each character type.
template <class T>
struct _XpStringFunctions;

template <>
struct _XpStringFunctions<char> {
    static constexpr const char* NULL_STRING = "";

    static std::size_t Length(const char* text) { return std::strlen(text); }
    static int Compare(const char* left, const char* right) { return std::strcmp(left, right); }

    // Only A-Z and a-z fold, whatever the process's locale says.
    static int CompareNoCase(const char* left, const char* right) {
        for (;; ++left, ++right) {
            // The cast keeps bytes above 127 positive, so they sort after ASCII whether or not
            // char is signed.
            const int l = foldAscii(static_cast<unsigned char>(*left));
            const int r = foldAscii(static_cast<unsigned char>(*right));
            // Equal characters go on until both strings end. "abC" against "ABd" stops at the
            // third pair with 'c' - 'd' = -1.
            if (l != r || l == 0) {
                return l - r;
            }
        }
    }

    // A c of zero would yield the terminator's address, not null, so callers rule it out
    // beforehand.
    static const char* FindCharacter(const char* text, char c) { return std::strchr(text, c); }
    static const char* FindLastCharacter(const char* text, char c) { return std::strrchr(text, c); }
    static const char* FindText(const char* text, const char* part) {
        return std::strstr(text, part);
    }

    static XpFormatTry Format(char* buffer, std::size_t size, const char* format,
                              va_list arguments) {
        // vsnprintf returns the full length without the terminator even when it cuts the text.
        // With size 256, a length of 255 fits and 256 does not.
        const int length = std::vsnprintf(buffer, size, format, arguments);
        if (length < 0) {
            return {XpFormatTry::kFailed, 0};
        }
        const auto needed = static_cast<std::size_t>(length);
        return needed < size ? XpFormatTry{XpFormatTry::kFits, needed}
                             : XpFormatTry{XpFormatTry::kTooSmall, needed};
    }

private:
    static int foldAscii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
};

template <>
struct _XpStringFunctions<wchar_t> {
    static constexpr const wchar_t* NULL_STRING = L"";

    static std::size_t Length(const wchar_t* text) { return std::wcslen(text); }
    static int Compare(const wchar_t* left, const wchar_t* right) {
        return std::wcscmp(left, right);
    }
    static int CompareNoCase(const wchar_t* left, const wchar_t* right) {
        return std::wcscmp(left, right);
    }

    static const wchar_t* FindCharacter(const wchar_t* text, wchar_t c) {
        return std::wcschr(text, c);
    }
    static const wchar_t* FindLastCharacter(const wchar_t* text, wchar_t c) {
        return std::wcsrchr(text, c);
    }
    static const wchar_t* FindText(const wchar_t* text, const wchar_t* part) {
        return std::wcsstr(text, part);
    }

    // vswprintf returns -1 both for a buffer that is too small and for an encoding error;
    // only the error sets errno.
    static XpFormatTry Format(wchar_t* buffer, std::size_t size, const wchar_t* format,
                              va_list arguments) {
        // Library calls do not reset errno, so a value left from earlier would make a small buffer
        // look like an encoding error.
        errno = 0;
        const int length = std::vswprintf(buffer, size, format, arguments);
        if (length >= 0) {
            return {XpFormatTry::kFits, static_cast<std::size_t>(length)};
        }
        // The needed length is unknown here, so 0 tells the caller to grow step by step.
        return {errno == 0 ? XpFormatTry::kTooSmall : XpFormatTry::kFailed, 0};
    }
};
