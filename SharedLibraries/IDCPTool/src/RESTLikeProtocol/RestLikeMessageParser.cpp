/*
 * Cuts a received message into first-line tokens, header lines and body by searching for two end
 * marks in turn. Parse drops earlier results at the start and stores new ones only when both marks
 * are found, so after false the getters return empty values.
 */
#include "RestLikeMessageParser.h"

#include "RestLikeVocabulary.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <string>

namespace {

std::string plain(const XpStringT<char>& text) {
    return std::string(text.GetBuffer(), static_cast<std::size_t>(text.Length()));
}

template <typename Predicate>
std::vector<XpStringT<char>> split(const std::string& text, Predicate separator) {
    std::vector<std::string> pieces;
    // A run of separators counts as one, so two spaces between words add no token and a CR LF pair
    // adds no empty line. A separator at either end of the text still yields an empty piece there.
    boost::split(pieces, text, separator, boost::token_compress_on);
    std::vector<XpStringT<char>> result;
    result.reserve(pieces.size());
    for (const std::string& piece : pieces)
        result.emplace_back(piece.c_str());
    return result;
}

} // namespace

bool RestLikeMessageParser::Parse(const std::vector<unsigned char>& bytes) {
    clear();
    XpStringT<char> decoded;
    decoded.AssignUTF8Char(bytes);
    const std::string text = plain(decoded);
    const std::string lineEnd = plain(CRLF);
    const std::string headerEnd = plain(MESSAGE_HEADER_ENDSTRING);

    const std::size_t firstLineEnd = text.find(lineEnd);
    if (firstLineEnd == std::string::npos)
        return false;
    const std::size_t headerStart = firstLineEnd + lineEnd.size();
    // The search starts behind the first line's own line end, so those characters can't count
    // towards the header's end mark.
    const std::size_t headerStop = text.find(headerEnd, headerStart);
    if (headerStop == std::string::npos)
        return false;

    firstLineTokens_ = split(text.substr(0, firstLineEnd), boost::is_space());
    header_ = split(text.substr(headerStart, headerStop - headerStart), boost::is_any_of("\r\n"));
    body_ = XpStringT<char>(text.substr(headerStop + headerEnd.size()).c_str());
    return true;
}

const std::vector<XpStringT<char>>& RestLikeMessageParser::GetFirstLineTokens() const {
    return firstLineTokens_;
}

const std::vector<XpStringT<char>>& RestLikeMessageParser::GetHeader() const {
    return header_;
}

const XpStringT<char>& RestLikeMessageParser::GetBody() const {
    return body_;
}

void RestLikeMessageParser::clear() {
    firstLineTokens_.clear();
    header_.clear();
    body_ = XpStringT<char>();
}
