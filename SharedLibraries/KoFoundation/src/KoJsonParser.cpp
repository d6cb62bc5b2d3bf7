// The JSON reader still uses the global bind placeholders.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS

#include "KoJsonParser.h"

#include <boost/property_tree/json_parser.hpp>

#include <cstdint>
#include <sstream>

namespace {

// The documents we read (message bodies, the device list) are shallow; the JSON reader goes
// one call deeper for every level, so a text of brackets alone could exhaust the stack of
// the thread that reads it.
constexpr int MAXIMUM_NESTING = 64;

bool nestsTooDeep(const XpStringT<char>& text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::int32_t i = 0; i < text.Length(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > MAXIMUM_NESTING)
                return true;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

int KoJsonParser::SetJsonString(const XpStringT<char>& text) {
    if (nestsTooDeep(text))
        return ERR_INVALID_DATA;
    std::istringstream stream(std::string(text.GetBuffer(), text.Length()));
    boost::property_tree::ptree parsed;
    try {
        boost::property_tree::read_json(stream, parsed);
    } catch (const boost::property_tree::json_parser_error&) {
        return ERR_INVALID_DATA;
    }
    document_.swap(parsed);
    return 0;
}

int KoJsonParser::GetJsonString(XpStringT<char>& text) const {
    std::ostringstream stream;
    try {
        boost::property_tree::write_json(stream, document_, true);
    } catch (const boost::property_tree::json_parser_error&) {
        return ERR_INVALID_DATA;
    }
    text = stream.str().c_str();
    return 0;
}

int KoJsonParser::SetString(const XpStringT<char>& path, const XpStringT<char>& value) {
    // Text goes in as it is; only converted values can fail.
    document_.put(ToPath(path), std::string(value.GetBuffer(), value.Length()));
    return 0;
}

boost::optional<XpStringT<char>> KoJsonParser::GetString(const XpStringT<char>& path) const {
    const auto node = document_.get_child_optional(ToPath(path));
    if (!node) {
        return boost::none;
    }
    return XpStringT<char>(node->data().c_str());
}

boost::property_tree::ptree::path_type KoJsonParser::ToPath(const XpStringT<char>& path) {
    return boost::property_tree::ptree::path_type(std::string(path.GetBuffer(), path.Length()),
                                                  '.');
}
