#include "RestLikeVocabulary.h"

const XpStringT<char> METHOD_NAME_POST("POST");
const XpStringT<char> METHOD_NAME_GET("GET");
const XpStringT<char> REQ_URI_STARTTASK("/task/start");
const XpStringT<char> REQ_URI_CANCELTASK("/task/cancel");
const XpStringT<char> NOTIFY_URI_PROGRESS("/task/progress");
const XpStringT<char> NOTIFY_URI_COMPLETE("/task/complete");
const XpStringT<char> CONTENT_TYPE_XPD2("Content-type: application/x-qzn-dstartup2");
const XpStringT<char> CONTENT_TYPE_JSON("Content-type: application/json");
const XpStringT<char> VERSION_STRING_PREFIX("REST/");
const XpStringT<char> JSON_KEY_RESULTCODE("resultCode");
const XpStringT<char> JSON_KEY_MESSAGE("message");
const XpStringT<char> JSON_KEY_NAME("name");
const XpStringT<char> JSON_KEY_STATUS("status");
const XpStringT<char> JSON_KEY_STATUSTEXT("status text");
const XpStringT<char> JSON_KEY_PERCENT("percent");
const XpStringT<char> JSON_KEY_TOTALSIZE("total size");
const XpStringT<char> JSON_KEY_ESTIMATEDTIME("estimated time");
const XpStringT<char> JSON_KEY_DESCRIPTION("description");
const XpStringT<char> JSON_KEY_AUXDATA("auxData");
const XpStringT<char> CRLF("\r\n");
const XpStringT<char> MESSAGE_HEADER_ENDSTRING("\r\n\r\n");

RestLikeMethod getMethodTypeForName(const XpStringT<char>& name)
{
    if (name.CompareNoCase(METHOD_NAME_POST) == 0)
        return REST_LIKE_METHOD_POST;
    if (name.CompareNoCase(METHOD_NAME_GET) == 0)
        return REST_LIKE_METHOD_GET;
    return REST_LIKE_METHOD_INVALID;
}
