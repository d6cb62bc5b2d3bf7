#pragma once

#include <cstddef>
#include <string>

// Strict UTF-8: only the shortest form of each code point; surrogates (U+D800 to U+DFFF)
// and anything above U+10FFFF are not valid, nor is a sequence cut short.
namespace XpUtf8 {

bool IsValid(const char* bytes, std::size_t size);
// The code points of the bytes; false, with codePoints cleared, when they are not valid.
bool Decode(const char* bytes, std::size_t size, std::wstring& codePoints);
// The UTF-8 form of the code points; false, with bytes cleared, when one is a surrogate
// or lies outside U+0000 to U+10FFFF.
bool Encode(const wchar_t* codePoints, std::size_t size, std::string& bytes);

} // namespace XpUtf8
