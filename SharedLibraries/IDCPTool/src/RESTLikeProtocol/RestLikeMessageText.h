#pragma once

#include "XpString.h"

#include <cstdint>
#include <vector>

// Writes the text of a REST-like message: first line, header lines, an empty line, body.
namespace RestLikeMessageText {

// The request line names POST, the URI and the version text.
void generateMessageRequestOrNotify(std::vector<unsigned char>& bytes, const XpStringT<char>& uri,
                                    std::uint16_t version,
                                    const std::vector<XpStringT<char>>& headerLines,
                                    const XpStringT<char>& body);

// firstLine already ends with its CR LF. Replaces the content of bytes.
void generateMessageCommon(std::vector<unsigned char>& bytes, const XpStringT<char>& firstLine,
                           const std::vector<XpStringT<char>>& headerLines,
                           const XpStringT<char>& body);

} // namespace RestLikeMessageText
