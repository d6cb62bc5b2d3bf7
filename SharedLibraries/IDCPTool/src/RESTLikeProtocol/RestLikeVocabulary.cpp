/*
 * Maps a method name, in any letter case, to its enum value, and any name other than POST or GET
 * to the invalid value.
 */
#include "RestLikeVocabulary.h"

RestLikeMethod getMethodTypeForName(const XpStringT<char>& name) {
    if (name.CompareNoCase(METHOD_NAME_POST) == 0)
        return REST_LIKE_METHOD_POST;
    if (name.CompareNoCase(METHOD_NAME_GET) == 0)
        return REST_LIKE_METHOD_GET;
    return REST_LIKE_METHOD_INVALID;
}
