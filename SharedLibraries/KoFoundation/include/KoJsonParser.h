#pragma once

#include "XpError.h"
#include "XpString.h"

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

#include <istream>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

// A JSON document held as a tree of texts. Values are put and read by a dotted key path
// ("a.b" is the child b of the child a); every value is written out as a JSON string, and
// JSON numbers, booleans and null read back as their text.
class KoJsonParser : private boost::noncopyable {
public:
    // Result of a failed parse, write or put.
    static constexpr int ERR_INVALID_DATA = kXpErrInvalidData;

    KoJsonParser() = default;
    virtual ~KoJsonParser() = default;

    // Replaces the document with the parsed text; on a parse error, or a text nested deeper
    // than 64 levels, the document is kept.
    int SetJsonString(const XpStringT<char>& text);
    // Writes the document in its indented form; on a tree JSON cannot hold, text is kept.
    int GetJsonString(XpStringT<char>& text) const;

    int SetString(const XpStringT<char>& path, const XpStringT<char>& value);
    boost::optional<XpStringT<char>> GetString(const XpStringT<char>& path) const;

    template <typename T>
    int SetObject(const XpStringT<char>& path, const T& value);
    // Empty when there is no node at path or its text is not a whole T.
    template <typename T>
    boost::optional<T> GetObject(const XpStringT<char>& path) const;

    // The tree itself, for owners that walk it.
    boost::property_tree::ptree& GetDocument() { return document_; }
    const boost::property_tree::ptree& GetDocument() const { return document_; }

private:
    template <typename T>
    using Translator = boost::property_tree::stream_translator<char, std::char_traits<char>,
                                                               std::allocator<char>, T>;

    static boost::property_tree::ptree::path_type ToPath(const XpStringT<char>& path);

    template <typename T>
    int put(const XpStringT<char>& path, const T& value);

    boost::property_tree::ptree document_;
};

template <typename T>
int KoJsonParser::SetObject(const XpStringT<char>& path, const T& value) {
    // Enumerations travel as their integer value.
    if constexpr (std::is_enum<T>::value) {
        return put(path, static_cast<long long>(value));
    } else {
        return put(path, value);
    }
}

template <typename T>
boost::optional<T> KoJsonParser::GetObject(const XpStringT<char>& path) const {
    const boost::optional<const boost::property_tree::ptree&> node =
        document_.get_child_optional(ToPath(path));
    if (!node) {
        return boost::none;
    }
    // The classic locale keeps digit grouping of a user locale out of the numbers.
    std::istringstream stream(node->data());
    stream.imbue(std::locale::classic());
    T value{};
    stream >> value;
    if (!stream.fail() && !stream.eof()) {
        stream >> std::ws; // trailing blanks are allowed
    }
    if (stream.fail() || !stream.eof()) {
        return boost::none;
    }
    return value;
}

template <typename T>
int KoJsonParser::put(const XpStringT<char>& path, const T& value) {
    try {
        document_.put(ToPath(path), value, Translator<T>(std::locale::classic()));
    } catch (const boost::property_tree::ptree_bad_data&) {
        return ERR_INVALID_DATA;
    }
    return 0;
}
