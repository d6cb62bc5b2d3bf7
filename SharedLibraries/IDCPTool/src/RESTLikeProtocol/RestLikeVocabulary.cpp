#include "RestLikeVocabulary.h"

// Never destroyed: library threads may still use these names while the process exits.
const XpStringT<char>& METHOD_NAME_POST = *new XpStringT<char>("POST");
const XpStringT<char>& METHOD_NAME_GET = *new XpStringT<char>("GET");
const XpStringT<char>& REQ_URI_STARTTASK = *new XpStringT<char>("/task/start");
const XpStringT<char>& REQ_URI_CANCELTASK = *new XpStringT<char>("/task/cancel");
const XpStringT<char>& NOTIFY_URI_PROGRESS = *new XpStringT<char>("/task/progress");
const XpStringT<char>& NOTIFY_URI_COMPLETE = *new XpStringT<char>("/task/complete");
const XpStringT<char>& CONTENT_TYPE_XPD2 =
    *new XpStringT<char>("Content-type: application/x-qzn-dstartup2");
const XpStringT<char>& CONTENT_TYPE_JSON = *new XpStringT<char>("Content-type: application/json");
const XpStringT<char>& VERSION_STRING_PREFIX = *new XpStringT<char>("REST/");
const XpStringT<char>& JSON_KEY_RESULTCODE = *new XpStringT<char>("resultCode");
const XpStringT<char>& JSON_KEY_MESSAGE = *new XpStringT<char>("message");
const XpStringT<char>& JSON_KEY_NAME = *new XpStringT<char>("name");
const XpStringT<char>& JSON_KEY_STATUS = *new XpStringT<char>("status");
const XpStringT<char>& JSON_KEY_STATUSTEXT = *new XpStringT<char>("status text");
const XpStringT<char>& JSON_KEY_PERCENT = *new XpStringT<char>("percent");
const XpStringT<char>& JSON_KEY_TOTALSIZE = *new XpStringT<char>("total size");
const XpStringT<char>& JSON_KEY_ESTIMATEDTIME = *new XpStringT<char>("estimated time");
const XpStringT<char>& JSON_KEY_DESCRIPTION = *new XpStringT<char>("description");
const XpStringT<char>& JSON_KEY_AUXDATA = *new XpStringT<char>("auxData");
const XpStringT<char>& CRLF = *new XpStringT<char>("\r\n");
const XpStringT<char>& MESSAGE_HEADER_ENDSTRING = *new XpStringT<char>("\r\n\r\n");

RestLikeMethod getMethodTypeForName(const XpStringT<char>& name) {
    if (name.CompareNoCase(METHOD_NAME_POST) == 0)
        return REST_LIKE_METHOD_POST;
    if (name.CompareNoCase(METHOD_NAME_GET) == 0)
        return REST_LIKE_METHOD_GET;
    return REST_LIKE_METHOD_INVALID;
}
