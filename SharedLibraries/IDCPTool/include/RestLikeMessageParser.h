#pragma once

#include "XpString.h"

#include <boost/noncopyable.hpp>

#include <vector>

// Splits a received REST-like text into the first line's tokens, the header lines and
// the body, without interpreting any of them.
class RestLikeMessageParser : private boost::noncopyable {
public:
    virtual ~RestLikeMessageParser() = default;

    // False, with every field empty, for a text without a first line and a header
    // part ending in an empty line; never throws for malformed text.
    bool Parse(const std::vector<unsigned char>& text);

    const std::vector<XpStringT<char>>& GetFirstLineTokens() const;
    const std::vector<XpStringT<char>>& GetHeader() const;
    const XpStringT<char>& GetBody() const;

private:
    void clear();

    std::vector<XpStringT<char>> firstLineTokens_;
    std::vector<XpStringT<char>> header_;
    XpStringT<char> body_;
};
