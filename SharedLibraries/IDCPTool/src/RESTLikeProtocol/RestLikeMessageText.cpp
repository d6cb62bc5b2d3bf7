/*
 * Builds an outgoing message in a string and then copies it into the caller's bytes. The request
 * and notification form only composes its first line and leaves the layout to
 * generateMessageCommon.
 */
#include "RestLikeMessageText.h"

#include "RestLikeVersion.h"
#include "RestLikeVocabulary.h"

#include <string>

namespace RestLikeMessageText {

namespace {

void append(std::string& text, const XpStringT<char>& piece) {
    text.append(piece.GetBuffer(), static_cast<std::size_t>(piece.Length()));
}

} // namespace

void generateMessageRequestOrNotify(std::vector<unsigned char>& bytes, const XpStringT<char>& uri,
                                    std::uint16_t version,
                                    const std::vector<XpStringT<char>>& headerLines,
                                    const XpStringT<char>& body) {
    XpStringT<char> firstLine;
    // The temporary version text lives until the end of this full statement, so its buffer is
    // valid throughout the formatting.
    firstLine.Format("%s %s %s", METHOD_NAME_POST, uri.GetBuffer(),
                     RestLikeVersion::GetStringForNumber(version).GetBuffer());
    firstLine += CRLF;
    generateMessageCommon(bytes, firstLine, headerLines, body);
}

void generateMessageCommon(std::vector<unsigned char>& bytes, const XpStringT<char>& firstLine,
                           const std::vector<XpStringT<char>>& headerLines,
                           const XpStringT<char>& body) {
    std::string text;
    append(text, firstLine);
    for (const XpStringT<char>& line : headerLines) {
        append(text, line);
        append(text, CRLF);
    }
    // Written even without header lines, since this empty line separates header from body. The
    // body gets no end mark; the prefix length bounds it.
    append(text, CRLF);
    append(text, body);
    bytes.assign(text.begin(), text.end());
}

} // namespace RestLikeMessageText
