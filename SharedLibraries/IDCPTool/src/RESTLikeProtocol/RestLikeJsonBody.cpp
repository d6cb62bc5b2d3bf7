/*
 * Turns the JSON parser's nonzero return codes into exceptions, so a command never goes on with a
 * body that failed to parse or write.
 */
#include "RestLikeJsonBody.h"

#include "IdcpExceptions.h"

namespace RestLikeJsonBody {

namespace {

[[noreturn]] void throwNoninterpretable(const char* field) {
    throw IDCP::CorruptedDataException(
        IDCP::CorruptedDataException::CreateReasonStringByNoninterpretableField(field));
}

} // namespace

void Parse(KoJsonParser& json, const XpStringT<char>& body, const char* field) {
    if (json.SetJsonString(body) != 0)
        throwNoninterpretable(field);
}

XpStringT<char> Write(const KoJsonParser& json, const char* field) {
    XpStringT<char> text;
    if (json.GetJsonString(text) != 0)
        throwNoninterpretable(field);
    return text;
}

void ReadText(const KoJsonParser& json, const XpStringT<char>& key, XpStringT<char>& value) {
    // Presence is what counts: a key found with an empty text still overwrites value.
    if (const boost::optional<XpStringT<char>> found = json.GetString(key))
        value = *found;
}

} // namespace RestLikeJsonBody
