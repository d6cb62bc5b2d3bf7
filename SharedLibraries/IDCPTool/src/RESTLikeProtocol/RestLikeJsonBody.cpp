#include "RestLikeJsonBody.h"

#include "IdcpExceptions.h"

#include <cstdint>

namespace RestLikeJsonBody {

namespace {

// The bodies are flat objects; the JSON reader goes one call deeper for every level, so a
// camera's text of brackets alone could exhaust the stack of the thread that decodes it.
constexpr int MAXIMUM_NESTING = 64;

[[noreturn]] void throwNoninterpretable(const char* field)
{
    throw IDCP::CorruptedDataException(
        IDCP::CorruptedDataException::CreateReasonStringByNoninterpretableField(field));
}

bool nestsTooDeep(const XpStringT<char>& body)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::int32_t i = 0; i < body.Length(); ++i) {
        const char c = body[i];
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

void Parse(KoJsonParser& json, const XpStringT<char>& body, const char* field)
{
    if (nestsTooDeep(body) || json.SetJsonString(body) != 0)
        throwNoninterpretable(field);
}

XpStringT<char> Write(const KoJsonParser& json, const char* field)
{
    XpStringT<char> text;
    if (json.GetJsonString(text) != 0)
        throwNoninterpretable(field);
    return text;
}

void ReadText(const KoJsonParser& json, const XpStringT<char>& key, XpStringT<char>& value)
{
    if (const boost::optional<XpStringT<char>> found = json.GetString(key))
        value = *found;
}

} // namespace RestLikeJsonBody
